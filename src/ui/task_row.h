#pragma once

#include <QWidget>

namespace ui {

// One line of the task list: the five cells laid out by rowColumns, inset by
// the theme's padding, and a 1-high separator in #34363F across the full
// width under it, one padding below the inset.
class taskRow : public QWidget {
 public:
  explicit taskRow(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace ui
