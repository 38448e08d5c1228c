#pragma once

#include <QFontMetrics>
#include <QSize>
#include <QWidget>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "task/types.h"

class QLabel;

namespace ui {

class taskRow;

// The box of task rows inside the list's vertical scroll: the rows one under
// the other at their own heights, the theme's padding between them, from the
// top, each across the box's full width.
//
// Lists of a thousand tasks and more are normal, and making a row's widgets
// costs far more than a repaint can afford for all of them. The box therefore
// knows every row's place and size from the texts it shows, and makes the
// widgets of a row only when the row comes near the view (on a new list, on
// scrolling and on resizing); rows far out of view give theirs back. What
// the window shows, its scroll bar included, is what a box holding every row
// would show.
class taskList : public QWidget {
 public:
  // Makes the widget of one row, a child of the box.
  using rowFactory = std::function<taskRow*(const task::Task&)>;

  explicit taskList(rowFactory build, QWidget* parent = nullptr);
  ~taskList() override;

  // Shows the list, the first task at the top; an empty list shows the
  // empty-list text instead.
  void setTasks(std::vector<task::Task> tasks);

  // The number of things listed: the rows, or 1 for the empty-list text;
  // 0 before the first list.
  int count() const;
  // The widget of the row at index (the empty-list text at 0 when the list is
  // empty), made now when it has none yet; null when there is no such row.
  QWidget* widgetAt(int index);

  // The widest row's minimum width, and the height of all rows.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // What a row's size depends on besides its name: its status, stage and
  // error texts.
  struct rowMetrics {
    int height = 0;
    int minWidthWithoutName = 0;
  };
  struct entry {
    task::Task task;
    int y = 0;
    int height = 0;
    int minWidth = 0;
    taskRow* row = nullptr;  // null while the row is out of view
  };

  // The rows that are made: those that meet [from, to) of the box.
  struct band {
    int from = 0;
    int to = 0;
    bool holds(int y) const { return y >= from && y < to; }
    bool meets(int top, int bottom) const { return bottom > from && top < to; }
  };

  // The sizes of a row showing e's texts; the first time they are seen,
  // measured on e's row (made now when it is in view).
  rowMetrics metricsFor(entry& e, bool inView);
  int nameMinWidth(const std::string& name) const;
  void makeRow(entry& e);
  void placeRow(entry& e);
  // Makes the rows near the view and gives back those far from it.
  void followView();
  band makeBand() const;
  // The part of the box that the scroll area shows: top and height.
  int viewTop() const;
  int viewHeight() const;
  void setExtent(int minWidth, int height);

  rowFactory build_;
  std::vector<entry> entries_;
  QLabel* empty_ = nullptr;
  bool listed_ = false;  // a list has been set
  int minWidth_ = 0;
  int height_ = 0;
  std::unordered_map<std::string, rowMetrics> metrics_;
  std::optional<QFontMetrics> nameMetrics_;  // of the font rows draw their names in
  QWidget* watchedViewport_ = nullptr;
};

}  // namespace ui
