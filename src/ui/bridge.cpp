#include "ui/bridge.h"

#include <QMetaObject>
#include <QThread>
#include <array>
#include <string_view>
#include <utility>

namespace ui {
namespace {

constexpr std::array<std::string_view, 6> kTaskEvents = {
    "task:created", "task:updated", "task:failed", "task:removed", "task:cleared", "task:done",
};

bool isTaskEvent(const std::string& event) {
  for (std::string_view name : kTaskEvents) {
    if (event == name) return true;
  }
  return false;
}

}  // namespace

Bridge::Bridge(ListFn list) : list_(std::move(list)) {}

void Bridge::Attach(MainUI* m) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    ui_ = m;
    // A repaint posted for an earlier window may never run; the new one must
    // not wait for it.
    posted_ = false;
  }
  refresh();
}

void Bridge::Emit(const std::string& event, const task::Payload&) {
  if (!isTaskEvent(event)) return;
  std::unique_lock<std::mutex> lock(mu_);
  if (ui_ == nullptr) return;
  QObject* root = ui_->Root;
  if (QThread::currentThread() == root->thread()) {
    // The GUI thread paints itself: posting would leave the window behind
    // until the caller returns to the event loop, and waiting would never end.
    lock.unlock();
    refresh();
    return;
  }
  if (posted_) return;  // the waiting repaint reads the list after this event
  posted_ = true;
  // Owned through a shared_ptr (NewBridge): the repaint keeps the bridge alive
  // while it runs and is dropped once the bridge is gone. A bridge owned
  // otherwise must outlive the event loop's handling of it.
  std::weak_ptr<Bridge> weak = weak_from_this();
  const bool shared = !weak.expired();
  Bridge* raw = this;
  // Queued: the call returns at once, whatever the GUI thread is doing (even
  // waiting for this very thread in a join).
  QMetaObject::invokeMethod(
      root,
      [weak = std::move(weak), shared, raw] {
        if (shared) {
          if (std::shared_ptr<Bridge> self = weak.lock()) self->postedRefresh();
          return;
        }
        raw->postedRefresh();
      },
      Qt::QueuedConnection);
}

void Bridge::refresh() {
  std::lock_guard<std::mutex> lock(mu_);
  if (ui_ == nullptr) return;
  ui_->SetTasks(list_());
}

void Bridge::postedRefresh() {
  std::lock_guard<std::mutex> lock(mu_);
  // Cleared before the list is read: an event that comes after the read
  // finds no repaint waiting and posts one of its own.
  posted_ = false;
  if (ui_ == nullptr) return;
  ui_->SetTasks(list_());
}

std::shared_ptr<Bridge> NewBridge(Bridge::ListFn list) {
  return std::make_shared<Bridge>(std::move(list));
}

}  // namespace ui
