#include <cmath>
#include <utility>

#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/status_style.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {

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

  QWidget* box = rows->parentWidget();
  box->setUpdatesEnabled(false);
  // A row's own button may have led here, so the old rows go only once the
  // event loop is back; they leave the list at once.
  while (QLayoutItem* item = rows->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (tasks.empty()) {
    const int pad = static_cast<int>(std::lround(themePadding()));
    QLabel* empty = newText(QStringLiteral("还没有任务，把视频拖进上方区域开始"), kGrey,
                            static_cast<int>(std::lround(themeTextSize())), Qt::AlignCenter, box);
    empty->setContentsMargins(pad, pad, pad, pad);
    rows->addWidget(empty);
  } else {
    for (const task::Task& t : tasks) {
      QWidget* row = buildRow(t);
      row->setParent(box);
      rows->addWidget(row);
    }
  }
  box->setUpdatesEnabled(true);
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
