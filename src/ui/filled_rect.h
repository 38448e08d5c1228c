#pragma once

#include <QColor>
#include <QWidget>

namespace ui {

// A painted rectangle: fill, optional stroke and rounded corners. It handles
// no input, so taps and clicks reach whatever holds it.
class filledRect : public QWidget {
 public:
  filledRect(QColor fill, QColor stroke, float strokeWidth, float radius,
             QWidget* parent = nullptr);

  const QColor fill;
  const QColor stroke;
  const float strokeWidth;
  const float radius;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
