#pragma once

#include <QLayoutItem>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

#include "ui/geometry.h"

namespace ui {

// A widget's minimum size as its own settings and hints give it, whether it
// is shown or not: an explicit minimum wins, otherwise the minimum size hint
// (or the size hint for a widget that may not shrink), capped by the maximum.
LogicalSize widgetMinSize(const QWidget& widget);

// The minimum size of a layout item. Qt's widget items report a hidden widget
// as empty; our layouts keep hidden children in place, so widgets are asked
// directly.
LogicalSize itemMinSize(QLayoutItem& item);

// Puts an item at a placement relative to origin, hidden widgets included
// (Qt's widget items ignore geometry for hidden widgets).
void placeItem(QLayoutItem& item, QPoint origin, const Placement& placement);

// Logical sizes to whole pixels, rounded up so nothing is clipped.
QSize toPixelSize(LogicalSize size);

// Whole-pixel rectangle of a placement. Both edges are rounded rather than
// the width, so neighbouring columns neither overlap nor leave gaps.
QRect toPixelRect(QPoint origin, const Placement& placement);

// Shared bookkeeping of the two custom layouts: the owned items, in order.
class layoutItemList {
 public:
  layoutItemList() = default;
  layoutItemList(const layoutItemList&) = delete;
  layoutItemList& operator=(const layoutItemList&) = delete;
  ~layoutItemList();

  void add(QLayoutItem* item) { items_.append(item); }
  int count() const { return static_cast<int>(items_.size()); }
  QLayoutItem* at(int index) const;
  QLayoutItem* take(int index);
  // Puts item at index and gives back the one that was there (null when the
  // index is out of range; item is then not taken).
  QLayoutItem* replace(int index, QLayoutItem* item);
  const QList<QLayoutItem*>& items() const { return items_; }

 private:
  QList<QLayoutItem*> items_;
};

}  // namespace ui
