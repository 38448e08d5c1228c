/*
 * Shared helpers for the custom layouts: minimum sizes that ignore visibility, placement that
 * bypasses Qt's widget items so hidden widgets get geometry too, conversion of float placements to
 * whole pixels, and the list that owns the items. A layout takes minimum sizes through
 * itemMinSize, arranges its children in logical floats, then calls placeItem, which rounds each
 * placement through toPixelRect.
 */
#include "ui/layout_items.h"

#include <QSizePolicy>
#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// One axis of a minimum: an explicit minimum wins, the Ignored policy asks for 0, a policy with
// ShrinkFlag may go down to the minimum size hint, and any other policy keeps the size hint.
// Example: a hint of 80 with a minimum hint of 20 gives 20 under Preferred but 80 under Fixed; a
// negative hint counts as 0, and the maximum caps the result.
int minimumExtent(int explicitMin, int hintMin, int hint, QSizePolicy::Policy policy, int maximum) {
  int extent = 0;
  if (explicitMin > 0) {
    extent = explicitMin;
  } else if (policy != QSizePolicy::Ignored) {
    extent = (policy & QSizePolicy::ShrinkFlag) ? hintMin : hint;
    extent = std::max(extent, 0);
  }
  return std::min(extent, maximum);
}

}  // namespace

LogicalSize widgetMinSize(const QWidget& widget) {
  const QSize explicitMin = widget.minimumSize();
  const QSize hintMin = widget.minimumSizeHint();
  const QSize hint = widget.sizeHint();
  const QSize maximum = widget.maximumSize();
  const QSizePolicy policy = widget.sizePolicy();
  const int w = minimumExtent(explicitMin.width(), hintMin.width(), hint.width(),
                              policy.horizontalPolicy(), maximum.width());
  const int h = minimumExtent(explicitMin.height(), hintMin.height(), hint.height(),
                              policy.verticalPolicy(), maximum.height());
  return {static_cast<float>(w), static_cast<float>(h)};
}

LogicalSize itemMinSize(QLayoutItem& item) {
  // Widget items go to the widget itself, so a hidden widget keeps its minimum.
  if (const QWidget* widget = item.widget()) return widgetMinSize(*widget);
  const QSize ms = item.minimumSize();
  // Spacers and nested layouts report their own minimum; negative values count as 0.
  return {static_cast<float>(std::max(ms.width(), 0)),
          static_cast<float>(std::max(ms.height(), 0))};
}

void placeItem(QLayoutItem& item, QPoint origin, const Placement& placement) {
  const QRect rect = toPixelRect(origin, placement);
  // The widget's geometry is set directly because a widget item skips hidden widgets.
  if (QWidget* widget = item.widget()) {
    widget->setGeometry(rect);
  } else {
    item.setGeometry(rect);
  }
}

QSize toPixelSize(LogicalSize size) {
  // Rounded up: a width of 100.2 becomes 101.
  return {static_cast<int>(std::ceil(size.width)), static_cast<int>(std::ceil(size.height))};
}

QRect toPixelRect(QPoint origin, const Placement& placement) {
  // Example: a column at x 10.4 with width 10.4 gives left 10 and right lround(20.8) = 21, width
  // 11; a neighbour starting at 20.8 also gets left 21, so the shared edge matches.
  const auto left = static_cast<int>(std::lround(placement.position.x));
  const auto top = static_cast<int>(std::lround(placement.position.y));
  const auto right = static_cast<int>(std::lround(placement.position.x + placement.size.width));
  const auto bottom = static_cast<int>(std::lround(placement.position.y + placement.size.height));
  // Widths and heights that round below zero become 0.
  return {origin.x() + left, origin.y() + top, std::max(right - left, 0),
          std::max(bottom - top, 0)};
}

layoutItemList::~layoutItemList() {
  // The list owns its items; take and replace hand an item back to the caller, who then owns it.
  for (QLayoutItem* item : items_) delete item;
}

QLayoutItem* layoutItemList::at(int index) const {
  // An out-of-range index gives null, which is how Qt's callers of itemAt learn the list has
  // ended.
  if (index < 0 || index >= items_.size()) return nullptr;
  return items_.at(index);
}

QLayoutItem* layoutItemList::replace(int index, QLayoutItem* item) {
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* old = items_.at(index);
  // The old item is neither deleted nor changed; the caller must dispose of it, as
  // columnsLayout::replaceAt does.
  items_[index] = item;
  return old;
}

QLayoutItem* layoutItemList::take(int index) {
  if (index < 0 || index >= items_.size()) return nullptr;
  // Removes the item, and each later item moves down one index.
  return items_.takeAt(index);
}

}  // namespace ui
