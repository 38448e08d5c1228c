#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/types.h"
#include "ui/main_ui.h"

namespace ui {

// The window's task-event sink: each of the six task events repaints the whole
// task list and the counts from a list read after the event. Widgets live on
// the GUI thread, so an event from another thread posts the repaint there and
// returns at once; repaints still waiting are merged into one, which reads
// the list when it runs. An event on the GUI thread repaints at once. No
// emitter ever waits for the GUI thread's event loop; at most it waits for a
// repaint that is running to finish (the lock), and a repaint waits for
// nothing that an emitter holds.
class Bridge final : public task::Emitter, public std::enable_shared_from_this<Bridge> {
 public:
  using ListFn = std::function<std::vector<task::Task>()>;

  explicit Bridge(ListFn list);

  // Attaches the window content and paints it at once. GUI thread.
  void Attach(MainUI* m);
  // Repaints for "task:created", "task:updated", "task:failed",
  // "task:removed", "task:cleared" and "task:done" (exact names); ignores
  // every other name and every event before Attach. The payload is not read.
  void Emit(const std::string& event, const task::Payload& payload) override;

 private:
  // Reads the list and hands it to the attached MainUI. GUI thread.
  void refresh();
  // The repaint posted from another thread: lets the next event post again,
  // then refreshes. GUI thread.
  void postedRefresh();

  std::mutex mu_;  // guards ui_ and serialises repaints
  MainUI* ui_ = nullptr;
  const ListFn list_;
  bool posted_ = false;  // a repaint is waiting on the GUI thread; guarded by mu_
};

// A bridge with no window attached; the list callback is not called yet.
std::shared_ptr<Bridge> NewBridge(Bridge::ListFn list);

}  // namespace ui
