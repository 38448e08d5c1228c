#pragma once

#include <QLayout>

#include "ui/geometry.h"
#include "ui/layout_items.h"

namespace ui {

// The stack of toast cards over the window: each card at its natural size,
// centred horizontally, the oldest on top (see toastArrange). It asks for no
// room at all, so the toast layer never makes the window larger.
class toastLayout : public QLayout {
 public:
  explicit toastLayout(QWidget* parent = nullptr);

  LogicalSize MinSize() const { return {0, 0}; }
  void Layout(QPoint origin, LogicalSize size);

  void addItem(QLayoutItem* item) override { items_.add(item); }
  int count() const override { return items_.count(); }
  QLayoutItem* itemAt(int index) const override { return items_.at(index); }
  QLayoutItem* takeAt(int index) override { return items_.take(index); }
  QSize sizeHint() const override { return {0, 0}; }
  QSize minimumSize() const override { return {0, 0}; }
  void setGeometry(const QRect& rect) override;

 private:
  layoutItemList items_;
};

}  // namespace ui
