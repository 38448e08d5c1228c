/*
 * Paints the rectangle in one paintEvent from the four members fixed at construction: the fill, an
 * outline only when the stroke has both width and some alpha, and rounded corners when the radius
 * is positive.
 */
#include "ui/filled_rect.h"

#include <QPainter>
#include <QPen>

namespace ui {

filledRect::filledRect(QColor fill, QColor stroke, float strokeWidth, float radius, QWidget* parent)
    : QWidget(parent), fill(fill), stroke(stroke), strokeWidth(strokeWidth), radius(radius) {}

void filledRect::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // A zero-width or fully transparent stroke counts as none: no pen and no inset.
  const bool stroked = strokeWidth > 0 && stroke.alpha() > 0;
  // Antialiasing is switched on only for curves or an outline; a plain square fill stays on whole
  // pixels.
  if (radius > 0 || stroked) painter.setRenderHint(QPainter::Antialiasing);
  if (stroked) {
    QPen pen(stroke);
    pen.setWidthF(strokeWidth);
    painter.setPen(pen);
  } else {
    painter.setPen(Qt::NoPen);
  }
  painter.setBrush(fill);
  // Inset by half the stroke so the outline lies wholly inside the widget.
  const qreal half = stroked ? strokeWidth / 2.0 : 0.0;
  // With strokeWidth 2 the area shrinks by 1 on each side, so the pen, centred on its edge,
  // reaches exactly the widget's border.
  const QRectF area = QRectF(rect()).adjusted(half, half, -half, -half);
  if (radius > 0) {
    painter.drawRoundedRect(area, radius, radius);
  } else {
    painter.drawRect(area);
  }
}

}  // namespace ui
