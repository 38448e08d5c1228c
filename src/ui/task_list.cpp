#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/status_style.h"
#include "ui/task_row.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

// Takes the widget out of the list at once and deletes it once the event loop
// is back: a row's own button may have led to this repaint.
void discard(QVBoxLayout* rows, int index) {
  QLayoutItem* item = rows->takeAt(index);
  if (QWidget* widget = item->widget()) {
    widget->hide();
    widget->deleteLater();
  }
  delete item;
}

}  // namespace

void MainUI::SetTasks(std::vector<task::Task> tasks) {
  // The order of the calls is the order of these numbers, whichever thread
  // gets its work to the GUI thread first.
  const std::uint64_t seq = lastCall_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (onGuiThread()) {
    applyTasks(seq, tasks);
    return;
  }
  post([this, seq, tasks = std::move(tasks)] { applyTasks(seq, tasks); });
}

void MainUI::applyTasks(std::uint64_t seq, const std::vector<task::Task>& tasks) {
  if (seq < lastApplied_) return;  // a later list is already showing
  lastApplied_ = seq;
  if (!contentAlive()) return;  // the window has gone: nothing to show

  if (tasks.empty()) {
    while (rows->count() > 0) discard(rows, rows->count() - 1);
    const int pad = static_cast<int>(std::lround(themePadding()));
    QLabel* empty = newText(QStringLiteral("还没有任务，把视频拖进上方区域开始"), kGrey,
                            static_cast<int>(std::lround(themeTextSize())), Qt::AlignCenter,
                            rows->parentWidget());
    empty->setContentsMargins(pad, pad, pad, pad);
    rows->addWidget(empty);
    updateStats(tasks);
    return;
  }

  // Building a row costs far more than the list can afford while uploads
  // report progress, and one report changes one row's bar and stage text. A
  // row whose task shows exactly as before is therefore kept as it is (it
  // would be rebuilt identically), a row whose progress or stage moved gets a
  // new bar or stage text in place, and every other row is built anew.
  std::vector<taskRow*> keep(tasks.size(), nullptr);
  std::unordered_set<QWidget*> kept;
  // Mostly the list is the one before with a row or two changed: look at the
  // same place first, and only index the old rows when that fails.
  std::unordered_map<std::string, taskRow*> old;
  bool indexed = false;
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    taskRow* candidate = nullptr;
    if (QLayoutItem* item = rows->itemAt(static_cast<int>(i))) {
      auto* row = dynamic_cast<taskRow*>(item->widget());
      if (row != nullptr && row->task().ID == tasks[i].ID && kept.count(row) == 0) candidate = row;
    }
    if (candidate == nullptr) {
      if (!indexed) {
        for (int j = 0; j < rows->count(); ++j) {
          if (auto* row = dynamic_cast<taskRow*>(rows->itemAt(j)->widget())) {
            old.emplace(row->task().ID, row);
          }
        }
        indexed = true;
      }
      if (auto it = old.find(tasks[i].ID); it != old.end() && kept.count(it->second) == 0) {
        candidate = it->second;
      }
    }
    if (candidate == nullptr) continue;
    if (!candidate->shows(tasks[i]) && !candidate->follow(tasks[i])) continue;
    keep[i] = candidate;  // one widget serves one row
    kept.insert(candidate);
  }
  for (int i = rows->count() - 1; i >= 0; --i) {
    if (kept.count(rows->itemAt(i)->widget()) == 0) discard(rows, i);
  }
  // The kept rows are in the layout in their old order; put every row at its
  // place in the list handed in, the first task at the top.
  for (std::size_t i = 0; i < tasks.size(); ++i) {
    const int at = static_cast<int>(i);
    QWidget* row = keep[i];
    if (row == nullptr) {
      rows->insertWidget(at, buildRow(tasks[i]));
      continue;
    }
    if (QLayoutItem* here = rows->itemAt(at); here != nullptr && here->widget() == row) continue;
    rows->removeWidget(row);
    rows->insertWidget(at, row);
  }
  updateStats(tasks);
}

void MainUI::updateStats(const std::vector<task::Task>& tasks) {
  std::int64_t total = 0, done = 0, failed = 0, active = 0, pending = 0;
  for (const task::Task& t : tasks) {
    ++total;
    switch (statusCount(t.Status)) {
      case countKind::done:
        ++done;
        break;
      case countKind::failed:
        ++failed;
        break;
      case countKind::active:
        ++active;
        break;
      case countKind::pending:
        ++pending;
        break;
    }
  }
  statTotal->setText(itoa(total));
  statDone->setText(itoa(done));
  statFailed->setText(itoa(failed));
  statActive->setText(itoa(active));
  statPending->setText(itoa(pending));
}

}  // namespace ui
