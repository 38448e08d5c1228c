#pragma once

#include <QLabel>
#include <QWidget>

#include "task/types.h"

namespace ui {

// One line of the task list: the five cells laid out by rowColumns, inset by
// the theme's padding, and a 1-high separator in #34363F across the full
// width under it, one padding below the inset.
class taskRow : public QWidget {
 public:
  taskRow(task::Task task, QWidget* parent = nullptr);

  // The task the row shows.
  const task::Task& task() const { return task_; }

  // True when a row built from t would look and act exactly like this one:
  // the same identifier behind its buttons and the same shown fields.
  bool shows(const task::Task& t) const;

  // Makes the row show t when only its progress and stage differ, by putting
  // a new bar and a new stage text in their columns: the row then looks and
  // acts exactly as one built from t. False, and nothing changed, otherwise.
  bool follow(const task::Task& t);

  // The two cells that a progress report changes, made as a new row makes them.
  static QWidget* newBar(const task::Task& t, QWidget* parent);
  static QLabel* newStage(const task::Task& t, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  task::Task task_;
};

}  // namespace ui
