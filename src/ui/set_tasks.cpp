#include <mutex>
#include <utility>

#include "ui/main_ui.h"
#include "ui/status_style.h"
#include "ui/task_list.h"

namespace ui {

void MainUI::SetTasks(std::vector<task::Task> tasks) {
  // The order of the calls is the order of these numbers, whichever thread
  // gets its work to the GUI thread first.
  const std::uint64_t seq = lastCall_.fetch_add(1, std::memory_order_relaxed) + 1;
  if (onGuiThread()) {
    applyTasks(seq, std::move(tasks));
    return;
  }
  // Only the newest list waits for the GUI thread; the one it replaces is
  // freed here, outside the lock.
  bool post = false;
  {
    std::lock_guard lock(postedMu_);
    if (seq > postedSeq_) {  // else a later list waits already
      postedSeq_ = seq;
      std::swap(postedTasks_, tasks);
      post = !std::exchange(postedPending_, true);
    }
  }
  if (post) this->post([this] { applyPostedTasks(); });
}

void MainUI::applyPostedTasks() {
  std::vector<task::Task> tasks;
  std::uint64_t seq = 0;
  {
    std::lock_guard lock(postedMu_);
    postedPending_ = false;
    seq = postedSeq_;
    std::swap(tasks, postedTasks_);
  }
  applyTasks(seq, std::move(tasks));
}

void MainUI::applyTasks(std::uint64_t seq, std::vector<task::Task> tasks) {
  if (seq <= lastApplied_) return;  // this list or a later one is already showing
  lastApplied_ = seq;
  if (!contentAlive()) return;  // the window has gone: nothing to show
  // Counted first, so that the rows can take the list over.
  updateStats(tasks);
  rows->setTasks(std::move(tasks));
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
