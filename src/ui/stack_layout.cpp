/*
 * A layout that gives each item the whole inner rectangle, so later items cover earlier ones. Its
 * sizes are the largest taken over all items.
 */
#include "ui/stack_layout.h"

namespace ui {

stackLayout::stackLayout(QWidget* parent) : QLayout(parent) {
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

QSize stackLayout::minimumSize() const {
  QSize size(0, 0);
  // Every item counts toward the minimum, whatever its sizeHint says.
  for (QLayoutItem* item : items_.items()) size = size.expandedTo(toPixelSize(itemMinSize(*item)));
  return size.grownBy(contentsMargins());
}

QSize stackLayout::sizeHint() const {
  QSize size(0, 0);
  for (QLayoutItem* item : items_.items()) {
    // Empty items add nothing to the hint, and the hint is never smaller than the minimum.
    if (!item->isEmpty()) size = size.expandedTo(item->sizeHint());
  }
  return size.expandedTo(minimumSize());
}

void stackLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  for (QLayoutItem* item : items_.items()) {
    if (QWidget* widget = item->widget()) {
      // Widgets get the full rectangle directly rather than through their layout item.
      widget->setGeometry(inner);
    } else {
      item->setGeometry(inner);
    }
  }
}

}  // namespace ui
