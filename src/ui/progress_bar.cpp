/*
 * Draws a slim progress bar whose value and colour are fixed when it is made. The widget creates
 * its renderer on first use. The renderer turns the value and the widget's size into two rounded
 * rectangles through progressArrange, and resizeEvent lays them out again. paintEvent then draws
 * the track first and the bar over it, without a stroke.
 */
#include "ui/progress_bar.h"

#include <QPainter>
#include <QPainterPath>

#include "ui/layout_items.h"
#include "ui/progress_geometry.h"

namespace ui {
namespace {

// The track colour is the same as kHeadBar, written here as a raw value.
constexpr QRgb kTrackColor = qRgb(0x2A, 0x2C, 0x35);

}  // namespace

// Both rectangles start with no size; they have none until Layout runs.
progressRenderer::progressRenderer(progressBar* owner)
    : p(owner),
      track{QColor::fromRgb(kTrackColor), kProgressRadius, {}, {}},
      bar{owner->fill, kProgressRadius, {}, {}} {}

void progressRenderer::Layout(LogicalSize size) {
  const progressGeometry g = progressArrange(p->value, size);
  track.size = g.track.size;
  track.position = g.track.position;
  bar.size = g.bar.size;
  bar.position = g.bar.position;
}

LogicalSize progressRenderer::MinSize() const {
  return kProgressMinSize;
}

void progressRenderer::Refresh() {
  bar.fill = p->fill;
  Layout({static_cast<float>(p->width()), static_cast<float>(p->height())});
  p->update();
}

progressBar::progressBar(float value, QColor fill, QWidget* parent)
    : QWidget(parent), value(clampProgress(value)), fill(fill) {}

std::unique_ptr<progressRenderer> progressBar::CreateRenderer() {
  return std::make_unique<progressRenderer>(this);
}

progressRenderer& progressBar::renderer() {
  // The renderer is laid out at the current size as soon as it is made, so a paint that comes
  // before any resize still has geometry to draw.
  if (!renderer_) {
    renderer_ = CreateRenderer();
    renderer_->Layout({static_cast<float>(width()), static_cast<float>(height())});
  }
  return *renderer_;
}

QSize progressBar::sizeHint() const {
  return toPixelSize(kProgressMinSize);
}

QSize progressBar::minimumSizeHint() const {
  return toPixelSize(kProgressMinSize);
}

void progressBar::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  renderer().Layout({static_cast<float>(width()), static_cast<float>(height())});
}

void progressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  for (const roundedRect* r : renderer().Objects()) {
    // A value of 0 gives a bar 0 wide, and a widget not yet sized gives zero sizes, so these are
    // skipped rather than drawn; for example, a value of 0.25 on a widget 200 wide draws a bar 50
    // wide.
    if (r->size.width <= 0 || r->size.height <= 0) continue;
    const QRectF rect(r->position.x, r->position.y, r->size.width, r->size.height);
    painter.setBrush(r->fill);
    painter.drawRoundedRect(rect, r->radius, r->radius);
  }
}

progressBar* newProgressBar(float value, QColor fill, QWidget* parent) {
  return new progressBar(value, fill, parent);
}

}  // namespace ui
