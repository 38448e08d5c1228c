/*
 * Draws a file name cut with an ellipsis to the cell's width and keeps an optional error label, a
 * sibling widget, just under the name: every move or resize of the cell places the label again
 * from the cell's position in the parent. The size hints, the paint and the label's position all
 * share contentHeight and top, so the hinted height, the drawn line and the label agree.
 */
#include "ui/file_cell.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

#include "ui/theme.h"

namespace ui {
namespace {

int pad() {
  return static_cast<int>(std::lround(themePadding()));
}

}  // namespace

fileCell::fileCell(const QString& name, QLabel* error, QWidget* parent)
    : QWidget(parent), name_(name), error_(error) {}

QString fileCell::shownName() const {
  return fontMetrics().elidedText(name_, Qt::ElideRight, width());
}

int fileCell::contentHeight() const {
  int h = fontMetrics().height();
  // One text line, plus a pad and the error label's hinted height when there is a label.
  if (error_ != nullptr) h += pad() + error_->sizeHint().height();
  return h;
}

int fileCell::top() const {
  // Centres the block; when the cell is shorter than its content the clamp keeps the name at the
  // top and the overflow goes below.
  return std::max(0, (height() - contentHeight()) / 2);
}

QSize fileCell::sizeHint() const {
  // Asks for the full name's width; the layout may go down to minimumSizeHint, and the name is
  // then cut.
  return {fontMetrics().horizontalAdvance(name_), contentHeight()};
}

int fileCell::minimumWidthFor(const QFontMetrics& metrics, const QString& name) {
  // For a name narrower than the ellipsis, such as a single letter, the name's own width.
  return std::min(metrics.horizontalAdvance(QStringLiteral("…")), metrics.horizontalAdvance(name));
}

QSize fileCell::minimumSizeHint() const {
  // The error line asks for no width: it overhangs rather than widen the row.
  return {minimumWidthFor(fontMetrics(), name_), contentHeight()};
}

void fileCell::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setPen(palette().color(QPalette::WindowText));
  const QRect line(0, top(), width(), fontMetrics().height());
  painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, shownName());
}

void fileCell::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  placeError();
}

void fileCell::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeError();
}

void fileCell::placeError() {
  if (error_ == nullptr) return;
  const QSize size = error_->sizeHint();
  // The label is a sibling, so it is placed from the cell's x() and y() in the parent; its width
  // is its own hint, not the cell's.
  error_->setGeometry(x(), y() + top() + fontMetrics().height() + pad(), size.width(),
                      size.height());
}

}  // namespace ui
