#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ui {

// A one-line plain text in the given colour and pixel size.
QLabel* newText(const QString& text, const QColor& colour, int pixelSize, Qt::Alignment align,
                QWidget* parent = nullptr);

// Bold text: the application font at the given pixel size and the weight of
// the heaviest face its family has. Asking for more than the family has would
// make Qt embolden the outlines; bold text in this window is the embedded
// Medium face as it is.
QFont boldFont(int pixelSize);

// One line of text that ends in an ellipsis when it is wider than the widget.
// It asks for its whole width but accepts any narrower one.
class elidedLabel : public QWidget {
 public:
  elidedLabel(const QString& text, QWidget* parent = nullptr);

  QString text() const { return text_; }
  // What is drawn at the current width.
  QString shownText() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
};

}  // namespace ui
