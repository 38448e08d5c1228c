#include "ui/bridge.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QWindow>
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

// Whether the event, delivered to a window, shows the window or lets the
// user act on it: a paint request posted by a widget's update() or the
// platform's expose, or an input event.
bool showsOrActs(QEvent::Type type) {
  switch (type) {
    case QEvent::UpdateRequest:
    case QEvent::Expose:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TouchBegin:
      return true;
    default:
      return false;
  }
}

// Sees every event of the GUI thread (an application-wide filter) and calls
// its function before one that shows a window or lets the user act on it.
// It filters nothing out.
class windowWatch final : public QObject {
 public:
  explicit windowWatch(std::function<void(const QObject*)> beforeDelivery)
      : beforeDelivery_(std::move(beforeDelivery)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (showsOrActs(event->type())) beforeDelivery_(watched);
    return false;
  }

 private:
  std::function<void(const QObject*)> beforeDelivery_;
};

// A repaint runs while the event loop delivers posted work, where the layout
// requests it makes would be delivered after a paint request already waiting:
// that paint would show the new rows in the old sizes. They are delivered now.
void settleLayouts() {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

}  // namespace

Bridge::Bridge(ListFn list) : list_(std::move(list)) {}

// The filter goes with the bridge; an application filter list forgets a
// filter object that has been deleted.
Bridge::~Bridge() = default;

void Bridge::Attach(MainUI* m) {
  if (guard_ == nullptr && QCoreApplication::instance() != nullptr) {
    // The bridge owns the filter, so the filter never outlives the bridge.
    guard_ = std::make_unique<windowWatch>([this](const QObject* r) { beforeDelivery(r); });
    QCoreApplication::instance()->installEventFilter(guard_.get());
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    ui_ = m;
    root_ = m != nullptr ? m->Root : nullptr;
    // A repaint posted for an earlier window may never run; the new one must
    // not wait for it.
    posted_ = false;
    wanted_ = false;  // the list is read just below
  }
  refresh();
}

void Bridge::Emit(const std::string& event, const task::Payload&) {
  if (!isTaskEvent(event)) return;
  std::lock_guard<std::mutex> lock(mu_);
  if (ui_ == nullptr) return;
  wanted_ = true;
  if (posted_) return;  // the waiting repaint reads the list after this event
  posted_ = true;
  // Owned through a shared_ptr (NewBridge): the repaint keeps the bridge alive
  // while it runs and is dropped once the bridge is gone. A bridge owned
  // otherwise must outlive the event loop's handling of it.
  std::weak_ptr<Bridge> weak = weak_from_this();
  const bool shared = !weak.expired();
  Bridge* raw = this;
  // Queued, also on the GUI thread: the call returns at once, whatever the
  // GUI thread is doing (even waiting for this very thread in a join), and a
  // handler on the GUI thread that emits many events pays for one repaint,
  // after it has returned. At the normal priority of posted work the repaint
  // runs before the window's paint request, which is posted at a low one.
  QMetaObject::invokeMethod(
      ui_->Root,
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
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Cleared before the list is read: an event that comes after the read
    // finds no repaint waiting and posts one of its own.
    posted_ = false;
    // Nothing new since the last read: a paint has already taken the list.
    if (!wanted_ || ui_ == nullptr) return;
    wanted_ = false;
    ui_->SetTasks(list_());
  }
  settleLayouts();
}

void Bridge::beforeDelivery(const QObject* receiver) {
  // The event loop delivers the work posted before a handler ran (a paint
  // request among it) before the work the handler posted, and input that
  // arrived together is delivered in one go: a paint, or the second press of
  // a double click, can come between an event on the GUI thread and its
  // posted repaint. The user then sees, and acts on, the list as it is now.
  if (root_.isNull()) return;
  const QWidget* window = root_->window();
  if (receiver != window && receiver != window->windowHandle()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (!wanted_ || ui_ == nullptr) return;
    // The posted repaint, still on its way, finds nothing left to do unless
    // another event comes first.
    wanted_ = false;
    ui_->SetTasks(list_());
  }
  settleLayouts();
}

std::shared_ptr<Bridge> NewBridge(Bridge::ListFn list) {
  return std::make_shared<Bridge>(std::move(list));
}

}  // namespace ui
