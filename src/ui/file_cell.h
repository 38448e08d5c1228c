#pragma once

#include <QFontMetrics>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ui {

// The file column of a task row: the video name, cut with an ellipsis when
// the column is too narrow, and under it an optional error line. The error
// line is never cut: it keeps its whole width and may run on over the next
// columns, so it lives beside the cell (a child of the cell's parent, drawn
// under the later cells) and the cell keeps it in place. Name and error line
// are centred vertically together.
class fileCell : public QWidget {
 public:
  // error may be null; otherwise it must share the cell's parent.
  fileCell(const QString& name, QLabel* error, QWidget* parent);

  QString name() const { return name_; }
  // The name as drawn at the current width.
  QString shownName() const;
  QLabel* errorLine() const { return error_; }

  // The least width a cell asks for to show name: the ellipsis alone, or the
  // name when it is narrower still. The error line asks for none.
  static int minimumWidthFor(const QFontMetrics& metrics, const QString& name);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  int contentHeight() const;
  int top() const;
  void placeError();

  QString name_;
  QLabel* error_;
};

}  // namespace ui
