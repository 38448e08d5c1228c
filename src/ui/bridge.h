#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/types.h"
#include "ui/main_ui.h"

namespace ui {

// The window's task-event sink: each of the six task events repaints the whole
// task list and the counts from a list read after the event. The repaint is
// never done inside Emit, whichever thread calls it: the event marks a
// repaint as wanted and posts one to the GUI thread unless one is waiting
// already, and the posted repaint reads the list when it runs. Events that
// come while a repaint waits are thereby merged into it: a drop of n files,
// which the manager adds with n events on the GUI thread (and one more for
// every file that finds the queue full), reads and shows the list once, after
// the drop's handler has returned to the event loop.
//
// What the window shows:
// - every event is followed by a paint of a list read after it, and the last
//   paint reads the list after the last event;
// - an event on the GUI thread is shown by the first paint of the window
//   after the handler that caused it returns: the posted repaint runs before
//   the window's own paint request, and should a paint come first (one that
//   was already waiting when the handler ran inside the event loop's
//   delivery of posted work), the wanted repaint runs right before it;
// - likewise input to the window (a press, a key) that comes before the
//   posted repaint acts on the new list: the second press of a double click
//   on a row's remove button, delivered together with the first click, meets
//   the row that has moved up under the pointer, not the removed one;
// - the layouts the repaint changes are settled before that paint, so the
//   new rows are painted in their new places.
// No emitter ever waits for the GUI thread's event loop; at most it waits for
// a repaint that is running to finish (the lock), and a repaint waits for
// nothing that an emitter holds.
class Bridge final : public task::Emitter, public std::enable_shared_from_this<Bridge> {
 public:
  using ListFn = std::function<std::vector<task::Task>()>;

  explicit Bridge(ListFn list);
  ~Bridge() override;

  // Attaches the window content and paints it at once. GUI thread, with the
  // application object alive; from then on the bridge is destroyed on the GUI
  // thread or once the application object is gone.
  void Attach(MainUI* m);
  // Wants a repaint for "task:created", "task:updated", "task:failed",
  // "task:removed", "task:cleared" and "task:done" (exact names); ignores
  // every other name and every event before Attach. The payload is not read.
  void Emit(const std::string& event, const task::Payload& payload) override;

 private:
  // Reads the list and hands it to the attached MainUI. GUI thread.
  void refresh();
  // The posted repaint: lets the next event post again, then reads and
  // shows the list if an event has come since the last read. GUI thread.
  void postedRefresh();
  // Called before the GUI thread delivers an event that paints a window or
  // is input to it: when that is the attached content's window and a repaint
  // is wanted, the repaint runs now. GUI thread.
  void beforeDelivery(const QObject* receiver);

  std::mutex mu_;  // guards ui_, posted_ and wanted_, and serialises repaints
  MainUI* ui_ = nullptr;
  const ListFn list_;
  bool posted_ = false;             // a posted repaint is on its way to the GUI thread
  bool wanted_ = false;             // an event has come since the list was last read
  QPointer<QWidget> root_;          // the attached content's root; GUI thread
  std::unique_ptr<QObject> guard_;  // the filter that calls beforeDelivery
};

// A bridge with no window attached; the list callback is not called yet.
std::shared_ptr<Bridge> NewBridge(Bridge::ListFn list);

}  // namespace ui
