/*
 * Places toast cards by passing each item's minimum size and the given area to toastArrange. Item
 * i then gets placement i, relative to origin. setGeometry reruns this whenever Qt gives the
 * layout a rectangle.
 */
#include "ui/toast_layout.h"

#include <vector>

#include "ui/toast_stack.h"

namespace ui {

toastLayout::toastLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

void toastLayout::Layout(QPoint origin, LogicalSize size) {
  std::vector<LogicalSize> mins;
  mins.reserve(static_cast<std::size_t>(items_.count()));
  for (QLayoutItem* item : items_.items()) mins.push_back(itemMinSize(*item));
  const auto placements = toastArrange(mins, size);
  for (std::size_t i = 0; i < placements.size(); ++i) {
    placeItem(*items_.items()[static_cast<qsizetype>(i)], origin, placements[i]);
  }
}

void toastLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  Layout(rect.topLeft(), {static_cast<float>(rect.width()), static_cast<float>(rect.height())});
}

}  // namespace ui
