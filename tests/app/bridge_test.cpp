// The bridge between task events and the window: which events repaint, that
// every repaint reads the list after its event, that the events of one
// handler on the GUI thread are read once and shown by the window's next
// paint, and that no emitter ever waits for the GUI thread: neither the GUI
// thread itself nor workers while the GUI thread waits for them after the
// event loop has ended.
#include "ui/bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <barrier>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app_testing.h"
#include "support/temp_env.h"
#include "task/manager.h"
#include "task/task_fakes.h"
#include "ui/main_ui.h"
#include "ui/task_row.h"

namespace {

using app_testing::Drain;

// A task list whose length is the number of times it has been read, so that
// the window's total shows which read it painted.
class CountingList {
 public:
  ui::Bridge::ListFn Fn() {
    return [this] {
      const int n = ++reads_;
      return std::vector<task::Task>(static_cast<std::size_t>(n));
    };
  }
  int reads() const { return reads_.load(); }

 private:
  std::atomic<int> reads_{0};
};

QString Total(const ui::MainUI& m) {
  return m.statTotal->text();
}

struct Emission {
  std::string name;
  task::Payload payload;
  const char* what;
};

std::vector<Emission> SixEvents() {
  task::Task t;
  t.ID = "0b5c9d0e-0000-4000-8000-000000000001";
  t.Status = task::StatusUploading;
  std::vector<Emission> out;
  for (const char* name : {"task:created", "task:updated", "task:failed", "task:removed",
                           "task:cleared", "task:done"}) {
    out.push_back({name, t, "a task"});
    out.push_back({name, std::string(t.ID), "an identifier"});
    out.push_back({name, std::int64_t{3}, "a count"});
    out.push_back({name, task::Payload{}, "the empty payload"});
  }
  return out;
}

const std::vector<std::string> kIgnored = {"",
                                           "task:",
                                           "task:started",
                                           "task:progress",
                                           "Task:created",
                                           "TASK:DONE",
                                           "task:Updated",
                                           "task:done ",
                                           " task:done",
                                           "task:created\n",
                                           "task:create",
                                           "task:removedx",
                                           std::string("task:cleared\0", 13)};

void EmitFromWorker(ui::Bridge& b, const std::string& name, const task::Payload& payload) {
  std::thread([&] { b.Emit(name, payload); }).join();
}

class BridgeTest : public ::testing::Test {
 protected:
  std::unique_ptr<ui::MainUI> ui_ = ui::NewMainUI({});
  CountingList list_;
  std::shared_ptr<ui::Bridge> bridge_ = ui::NewBridge(list_.Fn());
};

// The GUI thread's own events are shown as the other threads' are: the list
// is read once control is back in the event loop, not inside Emit.
TEST_F(BridgeTest, EachTaskEventOnTheGuiThreadReadsAndPaintsOnceWhenTheLoopRuns) {
  bridge_->Attach(ui_.get());
  ASSERT_EQ(list_.reads(), 1);
  for (const Emission& e : SixEvents()) {
    const int before = list_.reads();
    bridge_->Emit(e.name, e.payload);
    EXPECT_EQ(list_.reads(), before) << e.name << " with " << e.what;
    Drain();
    EXPECT_EQ(list_.reads(), before + 1) << e.name << " with " << e.what;
    EXPECT_EQ(Total(*ui_), QString::number(before + 1)) << e.name << " with " << e.what;
    Drain();
    EXPECT_EQ(list_.reads(), before + 1) << e.name << " with " << e.what;
  }
}

TEST_F(BridgeTest, EachTaskEventFromAWorkerReadsAndPaintsOnceOnTheGuiThread) {
  bridge_->Attach(ui_.get());
  for (const Emission& e : SixEvents()) {
    const int before = list_.reads();
    EmitFromWorker(*bridge_, e.name, e.payload);
    // The worker returned without reading: the read is the GUI thread's.
    EXPECT_EQ(list_.reads(), before) << e.name << " with " << e.what;
    Drain();
    EXPECT_EQ(list_.reads(), before + 1) << e.name << " with " << e.what;
    EXPECT_EQ(Total(*ui_), QString::number(before + 1)) << e.name << " with " << e.what;
  }
}

TEST_F(BridgeTest, OtherNamesReadNothingFromAnyThread) {
  bridge_->Attach(ui_.get());
  ASSERT_EQ(list_.reads(), 1);
  for (const std::string& name : kIgnored) {
    bridge_->Emit(name, task::Task{});
    EmitFromWorker(*bridge_, name, std::int64_t{1});
    Drain();
    EXPECT_EQ(list_.reads(), 1) << "[" << name << "]";
  }
  EXPECT_EQ(Total(*ui_), "1");
}

TEST_F(BridgeTest, EventsBeforeAttachReadNothingAndAttachPaintsOnce) {
  for (const Emission& e : SixEvents()) {
    bridge_->Emit(e.name, e.payload);
    EmitFromWorker(*bridge_, e.name, e.payload);
  }
  Drain();
  EXPECT_EQ(list_.reads(), 0);
  EXPECT_EQ(Total(*ui_), "0");

  bridge_->Attach(ui_.get());
  EXPECT_EQ(list_.reads(), 1);
  EXPECT_EQ(Total(*ui_), "1");
  Drain();
  EXPECT_EQ(list_.reads(), 1);
}

TEST(Bridge, AttachWithNoTasksPaintsTheEmptyList) {
  auto m = ui::NewMainUI({});
  std::atomic<int> reads{0};
  auto b = ui::NewBridge([&] {
    ++reads;
    return std::vector<task::Task>{};
  });
  m->statTotal->setText("stale");
  b->Attach(m.get());
  EXPECT_EQ(reads.load(), 1);
  EXPECT_EQ(m->statTotal->text(), "0");
}

// Two workers change the list and emit at the same moment, many times over;
// the window must end showing the list as it stood after both events.
TEST(Bridge, TwoThreadsEmittingAtOnceEndShowingTheLaterList) {
  auto m = ui::NewMainUI({});
  std::mutex mu;
  std::size_t length = 0;
  auto b = ui::NewBridge([&] {
    std::lock_guard<std::mutex> lock(mu);
    return std::vector<task::Task>(length);
  });
  b->Attach(m.get());
  for (int round = 0; round < 50; ++round) {
    std::barrier start(2);
    auto worker = [&] {
      start.arrive_and_wait();
      {
        std::lock_guard<std::mutex> lock(mu);
        ++length;
      }
      b->Emit("task:updated", task::Task{});
    };
    std::thread a(worker);
    std::thread c(worker);
    a.join();
    c.join();
    Drain();
    ASSERT_EQ(m->statTotal->text(), QString::number(2 * (round + 1))) << "round " << round;
  }
}

// Workers emit while the GUI thread keeps draining its queue and emitting
// itself: whatever the interleaving, the last paint reads the last list.
TEST(Bridge, TheLastPaintReadsTheListAfterTheLastEvent) {
  auto m = ui::NewMainUI({});
  std::atomic<std::size_t> length{0};
  auto b = ui::NewBridge([&] { return std::vector<task::Task>(length.load()); });
  b->Attach(m.get());
  std::atomic<int> running{3};
  std::vector<std::thread> workers;
  for (int w = 0; w < 3; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 60; ++i) {
        ++length;
        b->Emit("task:updated", task::Task{});
      }
      --running;
    });
  }
  for (int i = 0; running.load() > 0; ++i) {
    if (i < 30) {
      ++length;
      b->Emit("task:created", task::Task{});
    }
    QCoreApplication::processEvents();
  }
  for (auto& t : workers) t.join();
  Drain();
  EXPECT_EQ(m->statTotal->text(), QString::number(length.load()));
}

TEST(Bridge, AnEmitOnTheGuiThreadInsideAnEventHandlerReturns) {
  auto m = ui::NewMainUI({});
  std::atomic<int> reads{0};
  auto b = ui::NewBridge([&] {
    ++reads;
    return std::vector<task::Task>(3);
  });
  b->Attach(m.get());
  // As a drop does: a handler on the GUI thread adds a task, which emits.
  bool returned = false;
  QTimer::singleShot(0, [&] {
    b->Emit("task:created", task::Task{});
    returned = true;
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  EXPECT_TRUE(returned);
  // The event's repaint was posted; it reads the list once the loop runs.
  Drain();
  EXPECT_EQ(reads.load(), 2);
}

// After the event loop has returned, the GUI thread joins workers that keep
// emitting; each Emit has to return although nobody serves the queue.
TEST(Bridge, WorkersEmittingWhileTheGuiThreadJoinsThemAfterTheLoopReturn) {
  auto m = ui::NewMainUI({});
  std::atomic<int> reads{0};
  auto b = ui::NewBridge([&] {
    ++reads;
    return std::vector<task::Task>(4);
  });
  b->Attach(m.get());
  QTimer::singleShot(0, [] { QCoreApplication::quit(); });
  QCoreApplication::exec();

  const int before = reads.load();
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 500; ++i) b->Emit(i % 2 ? "task:updated" : "task:failed", task::Task{});
    });
  }
  for (auto& t : workers) t.join();
  EXPECT_EQ(reads.load(), before);  // nothing ran on the GUI thread meanwhile
  Drain();
  EXPECT_EQ(reads.load(), before + 1);  // the waiting repaints were one
}

// The same with the real manager: tasks are running when the loop ends, and
// Stop on the GUI thread cancels them; the cancelled runs emit while Stop
// waits for their workers.
TEST(Bridge, ManagerStopAfterTheLoopHasEndedReturns) {
  app_testing::UserDirs dirs;
  auto m = ui::NewMainUI({});
  std::atomic<task::Manager*> mgr{nullptr};
  auto b = ui::NewBridge([&] {
    task::Manager* p = mgr.load();
    return p ? p->List() : std::vector<task::Task>{};
  });
  auto extractor =
      std::make_shared<task_testing::FakeExtractor>(task_testing::WritesFrames(), /*gated=*/true);
  auto manager = task::NewManager(task_testing::MakeConfig(2), nullptr, b, extractor);
  mgr.store(manager.get());
  b->Attach(m.get());

  QTimer::singleShot(0, [&] {
    (void)manager->Add({dirs.tmp() + "/a.mp4", dirs.tmp() + "/b.mp4", dirs.tmp() + "/c.mp4"});
    QCoreApplication::quit();
  });
  QCoreApplication::exec();
  ASSERT_TRUE(extractor->WaitWaiting(2));

  manager->Stop();

  // The adds' repaint, posted on the GUI thread, waited for the loop; it
  // reads the list as Stop has left it.
  Drain();
  EXPECT_EQ(m->statTotal->text(), "3");
  int canceled = 0;
  for (const auto& t : manager->List()) canceled += t.Status == task::StatusCanceled ? 1 : 0;
  EXPECT_EQ(canceled, 2);
  EXPECT_EQ(m->statPending->text(), "3");  // two canceled and one still queued
}

// The content in a shown window, fed by a bridge over a real manager without
// worker threads: nothing but the test's own calls emits, and every list read
// is counted.
class ShownManager {
 public:
  ShownManager() {
    auto* fill = new QVBoxLayout(&window);
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(content->Root);
    window.resize(960, 640);
    bridge->Attach(content.get());
    window.show();
    exposed = QTest::qWaitForWindowExposed(&window);
    Drain();
  }

  // n video paths, each a new name.
  std::vector<std::string> Paths(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) out.push_back("/videos/clip_" + std::to_string(next++) + ".mp4");
    return out;
  }

  // The rows the task list has made and shows, from the top.
  std::vector<const ui::taskRow*> ShownRows() const {
    std::vector<const ui::taskRow*> out;
    for (QWidget* w : content->rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      auto* row = dynamic_cast<const ui::taskRow*>(w);
      if (row != nullptr && !row->isHidden()) out.push_back(row);
    }
    std::sort(out.begin(), out.end(),
              [](const ui::taskRow* a, const ui::taskRow* b) { return a->y() < b->y(); });
    return out;
  }

  // What is wrong with the list as the window shows it now, against the
  // manager's list; empty when they agree. With every row: each row is made
  // to be looked at, else only those already made.
  std::string Mismatch(bool everyRow) {
    const std::vector<task::Task> tasks = manager->List();
    const auto& m = *content;
    std::string out;
    if (m.statTotal->text() != QString::number(tasks.size())) {
      out += "total " + m.statTotal->text().toStdString();
    }
    if (m.rows->count() != static_cast<int>(tasks.size())) {
      out += " rows " + std::to_string(m.rows->count());
    }
    if (m.rows->height() != m.rows->sizeHint().height()) out += " list box not laid out";
    if (everyRow) {
      for (int i = 0; i < m.rows->count() && i < static_cast<int>(tasks.size()); ++i) {
        auto* row = dynamic_cast<const ui::taskRow*>(m.rows->widgetAt(i));
        if (row == nullptr || !row->shows(tasks[static_cast<std::size_t>(i)])) {
          out += " row " + std::to_string(i);
        }
      }
      return out;
    }
    const std::vector<const ui::taskRow*> shown = ShownRows();
    if (shown.empty()) out += " no row shown";
    for (std::size_t i = 0; i < shown.size(); ++i) {
      if (i >= tasks.size() || !shown[i]->shows(tasks[i])) out += " row " + std::to_string(i);
    }
    return out;
  }

  std::atomic<int> reads{0};
  std::shared_ptr<ui::Bridge> bridge = ui::NewBridge([this] {
    ++reads;
    return manager ? manager->List() : std::vector<task::Task>{};
  });
  std::unique_ptr<task::Manager> manager = task::ManagerTestPeer::NewWithoutWorkers(
      task_testing::MakeConfig(2), nullptr, bridge,
      std::make_shared<task_testing::FakeExtractor>(task_testing::WritesFrames()));
  std::unique_ptr<ui::MainUI> content = ui::NewMainUI({});
  QWidget window;  // deleted first, taking the content's root with it
  bool exposed = false;

 private:
  int next = 0;
};

// Notes what the window shows when the first paint after Arm reaches any of
// its widgets.
class FirstPaint : public QObject {
 public:
  FirstPaint(QWidget& window, std::function<std::string()> look)
      : window_(window), look_(std::move(look)) {
    QCoreApplication::instance()->installEventFilter(this);
  }
  void Arm() {
    armed_ = true;
    seen_.reset();
  }
  // What look returned at that paint; empty until it has come.
  const std::optional<std::string>& Seen() const { return seen_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (armed_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
      auto* w = static_cast<QWidget*>(watched);
      if (w == &window_ || window_.isAncestorOf(w)) {
        armed_ = false;
        seen_ = look_();
      }
    }
    return false;
  }

 private:
  QWidget& window_;
  std::function<std::string()> look_;
  bool armed_ = false;
  std::optional<std::string> seen_;
};

// One Add of many videos on the GUI thread, some of them finding the queue
// full, emits an event for each; the list is read once, after the handler
// has returned, and the first paint of the window after the handler shows
// the new list, laid out, whatever else waits in the event loop.
TEST(Bridge, AnAddOnTheGuiThreadIsReadOnceAndShownByTheNextPaint) {
  constexpr int kVideos = 300;  // 256 find room in the queue, 44 do not
  struct Case {
    const char* name;
    bool queued;           // the handler runs as posted work (else as an input event's does)
    bool updateWaiting;    // a widget's paint request waits already when the handler runs
    bool updateInHandler;  // the handler asks for a paint itself after adding
  } cases[] = {
      {"an input event's handler", false, false, false},
      {"an input event's handler after an update", false, true, false},
      {"an input event's handler that updates", false, false, true},
      {"a queued call", true, false, false},
      {"a queued call with a paint request waiting", true, true, false},
      {"a queued call that updates", true, false, true},
  };
  for (const Case& c : cases) {
    ShownManager s;
    ASSERT_TRUE(s.exposed) << c.name;
    const std::vector<std::string> paths = s.Paths(kVideos);
    const int before = s.reads.load();
    FirstPaint paint(s.window, [&] {
      return std::to_string(s.reads.load() - before) + " reads;" + s.Mismatch(false);
    });
    int readsInHandler = -1;
    auto handler = [&] {
      EXPECT_EQ(s.manager->Add(paths).size(), paths.size()) << c.name;
      readsInHandler = s.reads.load() - before;
      if (c.updateInHandler) s.content->statDone->update();
      paint.Arm();
    };
    if (c.updateWaiting) s.content->statDone->update();
    if (c.queued) {
      QMetaObject::invokeMethod(&s.window, handler, Qt::QueuedConnection);
    } else {
      handler();
    }
    ASSERT_TRUE(app_testing::PumpUntil([&] { return paint.Seen().has_value(); })) << c.name;
    EXPECT_EQ(readsInHandler, 0) << c.name;
    EXPECT_EQ(*paint.Seen(), "1 reads;") << c.name;

    Drain();
    EXPECT_EQ(s.reads.load(), before + 1) << c.name;
    EXPECT_EQ(s.Mismatch(true), "") << c.name;
    EXPECT_EQ(s.content->statFailed->text(), "44") << c.name;
    EXPECT_EQ(s.content->statPending->text(), "256") << c.name;
  }
}

// Other threads add videos one at a time while the GUI thread adds many at
// once: whatever the interleaving, the window ends showing the manager's
// list, and each add on the GUI thread costs at most one read.
TEST(Bridge, BulkAddsOnTheGuiThreadAmongAddsFromOtherThreadsEndOnTheLastList) {
  constexpr int kThreads = 3;
  constexpr int kPerThread = 40;
  constexpr int kRounds = 10;
  constexpr int kPerRound = 100;
  ShownManager s;
  const int before = s.reads.load();
  std::vector<std::vector<std::string>> rounds;
  for (int r = 0; r < kRounds; ++r) rounds.push_back(s.Paths(kPerRound));
  std::vector<std::vector<std::string>> single;
  for (int i = 0; i < kThreads * kPerThread; ++i) single.push_back(s.Paths(1));

  std::atomic<int> running{kThreads};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        (void)s.manager->Add(single[static_cast<std::size_t>(t * kPerThread + i)]);
      }
      --running;
    });
  }
  for (const auto& paths : rounds) {
    (void)s.manager->Add(paths);
    QCoreApplication::processEvents();
  }
  while (running.load() > 0) QCoreApplication::processEvents();
  for (auto& t : threads) t.join();
  Drain();

  EXPECT_EQ(s.manager->List().size(),
            static_cast<std::size_t>(kRounds * kPerRound + kThreads * kPerThread));
  EXPECT_EQ(s.Mismatch(true), "");
  // Each other-thread add emits at most two events (created, and failed
  // when the queue is full), each of which may cost a read of its own.
  EXPECT_LE(s.reads.load() - before, kRounds + 2 * kThreads * kPerThread);
}

// Notes the mouse events a widget receives while it lives.
class MouseLog : public QObject {
 public:
  explicit MouseLog(QWidget* w) { w->installEventFilter(this); }
  std::vector<QEvent::Type> seen;
  bool eventFilter(QObject*, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick) {
      seen.push_back(type);
    }
    return false;
  }
};

// A double click on the first row's remove button whose clicks arrive
// together, before the repaint the first click posted: the second press
// meets the list without that row (the row below has moved up under the
// pointer and does not take it), never the removed row's button.
TEST(Bridge, ADoubleClickArrivingInOneGoReachesTheListWithoutTheRemovedRow) {
  ShownManager s;
  ASSERT_TRUE(s.exposed);
  const std::vector<std::string> ids = s.manager->Add(s.Paths(30));
  ASSERT_EQ(ids.size(), 30u);
  Drain();
  std::vector<std::string> removed;
  s.content->h.OnRemove = [&](const std::string& id) {
    removed.push_back(id);
    (void)s.manager->Remove(id);
  };
  QWidget* button = s.content->rows->widgetAt(0)->findChild<QPushButton*>("remove");
  ASSERT_NE(button, nullptr);
  MouseLog aimed(button);
  const QPointF at = button->mapTo(&s.window, button->rect().center());
  const QPointF global = s.window.mapToGlobal(at);
  // Posted one after another, as the window system hands over input that
  // arrived at once: the repaint of the first click is posted behind them.
  QWindow* window = s.window.windowHandle();
  for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                            QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
    const Qt::MouseButtons held =
        type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QCoreApplication::postEvent(
        window, new QMouseEvent(type, at, global, Qt::LeftButton, held, Qt::NoModifier));
  }
  Drain();
  EXPECT_EQ(aimed.seen,
            (std::vector<QEvent::Type>{QEvent::MouseButtonPress, QEvent::MouseButtonRelease}));
  EXPECT_EQ(removed, std::vector<std::string>{ids[0]});
  EXPECT_EQ(s.manager->List().size(), 29u);
  EXPECT_EQ(s.Mismatch(true), "");
}

// A bridge that is gone before its posted repaint runs leaves nothing behind
// that would touch it.
TEST(Bridge, APostedRepaintOfAGoneBridgeDoesNothing) {
  auto m = ui::NewMainUI({});
  std::atomic<int> reads{0};
  auto b = ui::NewBridge([&] {
    ++reads;
    return std::vector<task::Task>(5);
  });
  b->Attach(m.get());
  EmitFromWorker(*b, "task:done", task::Task{});
  b.reset();
  Drain();
  EXPECT_EQ(reads.load(), 1);
}

}  // namespace
