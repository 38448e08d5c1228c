#pragma once

#include <QLayout>
#include <span>
#include <vector>

#include "ui/column_rule.h"
#include "ui/geometry.h"
#include "ui/layout_items.h"

namespace ui {

// A row of fixed-width and weighted columns: child i takes column i of cols
// (see colSpec). Every child gets the row's full height; hidden children keep
// their column. The gap between columns is the theme's padding.
class columnsLayout : public QLayout {
 public:
  explicit columnsLayout(std::span<const float> columns, QWidget* parent = nullptr);

  // The column entries; fixed for the layout's life.
  const std::vector<float> cols;

  columnRule colSpec(std::size_t i) const { return ui::colSpec(cols, i); }
  LogicalSize MinSize() const;
  void Layout(QPoint origin, LogicalSize size);

  void addItem(QLayoutItem* item) override { items_.add(item); }
  int count() const override { return items_.count(); }
  QLayoutItem* itemAt(int index) const override { return items_.at(index); }
  QLayoutItem* takeAt(int index) override { return items_.take(index); }
  // Puts widget in the column of the child at index, which leaves the layout
  // (the old widget is given back, still the parent's child). Null and no
  // change when there is no such child.
  QWidget* replaceAt(int index, QWidget* widget);
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

 private:
  layoutItemList items_;
};

}  // namespace ui
