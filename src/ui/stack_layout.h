#pragma once

#include <QLayout>

#include "ui/layout_items.h"

namespace ui {

// Every child fills the whole area; later children are drawn over earlier
// ones. The minimum size is the largest of the children's.
class stackLayout : public QLayout {
 public:
  explicit stackLayout(QWidget* parent = nullptr);

  void addItem(QLayoutItem* item) override { items_.add(item); }
  int count() const override { return items_.count(); }
  QLayoutItem* itemAt(int index) const override { return items_.at(index); }
  QLayoutItem* takeAt(int index) override { return items_.take(index); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }

 private:
  layoutItemList items_;
};

}  // namespace ui
