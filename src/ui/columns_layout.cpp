/*
 * Puts the column rules behind Qt's layout interface: Qt's size queries and setGeometry go through
 * MinSize and Layout. Those feed the owned items' minimum sizes, or just their count, to
 * columnsMinSize and columnsArrange, with the theme's padding as the gap.
 */
#include "ui/columns_layout.h"

#include "ui/theme.h"

namespace ui {

columnsLayout::columnsLayout(std::span<const float> columns, QWidget* parent)
    : QLayout(parent), cols(columns.begin(), columns.end()) {
  // Layout never reads Qt's spacing; the gaps come from themePadding alone.
  setContentsMargins(0, 0, 0, 0);
  setSpacing(0);
}

LogicalSize columnsLayout::MinSize() const {
  std::vector<LogicalSize> mins;
  mins.reserve(static_cast<std::size_t>(items_.count()));
  // itemMinSize asks widgets directly, so a hidden child still counts its minimum width.
  for (QLayoutItem* item : items_.items()) mins.push_back(itemMinSize(*item));
  return columnsMinSize(cols, mins, themePadding());
}

void columnsLayout::Layout(QPoint origin, LogicalSize size) {
  const auto placements =
      columnsArrange(cols, static_cast<std::size_t>(items_.count()), size, themePadding());
  for (std::size_t i = 0; i < placements.size(); ++i) {
    // columnsArrange gives exactly one placement per item, so the index stays within items_.
    placeItem(*items_.items()[static_cast<qsizetype>(i)], origin, placements[i]);
  }
}

QWidget* columnsLayout::replaceAt(int index, QWidget* widget) {
  if (index < 0 || index >= items_.count()) return nullptr;
  // The new widget is made a child of the layout's parent widget before it takes the slot.
  addChildWidget(widget);
  QLayoutItem* old = items_.replace(index, new QWidgetItem(widget));
  QWidget* oldWidget = old->widget();
  // Deleting the QWidgetItem wrapper leaves its widget alive for the caller.
  delete old;
  // Makes Qt ask for the sizes and geometry again with the new child.
  invalidate();
  return oldWidget;
}

QSize columnsLayout::minimumSize() const {
  const QMargins m = contentsMargins();
  // MinSize rounded up to whole pixels, plus the margins, which the constructor sets to zero.
  return toPixelSize(MinSize()).grownBy(m);
}

QSize columnsLayout::sizeHint() const {
  return minimumSize();
}

void columnsLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  const QRect inner = rect.marginsRemoved(contentsMargins());
  // The area inside the margins; its top-left is passed as origin, so placements stay relative to
  // it.
  Layout(inner.topLeft(), {static_cast<float>(inner.width()), static_cast<float>(inner.height())});
}

}  // namespace ui
