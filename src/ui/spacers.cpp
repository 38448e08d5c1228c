#include "ui/spacers.h"

#include <cmath>

#include "ui/layout_items.h"

namespace ui {
namespace {

QWidget* transparentRect(LogicalSize minSize, QWidget* parent) {
  auto* rect = new QWidget(parent);
  // A plain widget paints nothing, so whatever lies below shows through.
  rect->setAutoFillBackground(false);
  rect->setMinimumSize(toPixelSize(minSize));
  rect->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return rect;
}

}  // namespace

QWidget* hspace(float w, QWidget* parent) {
  return transparentRect({w, 1}, parent);
}

QWidget* vspace(float h, QWidget* parent) {
  return transparentRect({1, h}, parent);
}

}  // namespace ui
