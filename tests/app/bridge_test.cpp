// The bridge between task events and the window: which events repaint, that
// every repaint reads the list after its event, and that no emitter ever
// waits for the GUI thread: neither the GUI thread itself nor workers while
// the GUI thread waits for them after the event loop has ended.
#include "ui/bridge.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <atomic>
#include <barrier>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app_testing.h"
#include "support/temp_env.h"
#include "task/manager.h"
#include "task/task_fakes.h"
#include "ui/main_ui.h"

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

TEST_F(BridgeTest, EachTaskEventOnTheGuiThreadReadsAndPaintsOnceAtOnce) {
  bridge_->Attach(ui_.get());
  ASSERT_EQ(list_.reads(), 1);
  for (const Emission& e : SixEvents()) {
    const int before = list_.reads();
    bridge_->Emit(e.name, e.payload);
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
  EXPECT_EQ(m->statTotal->text(), "3");  // painted on the GUI thread by the adds
  ASSERT_TRUE(extractor->WaitWaiting(2));

  manager->Stop();

  Drain();
  int canceled = 0;
  for (const auto& t : manager->List()) canceled += t.Status == task::StatusCanceled ? 1 : 0;
  EXPECT_EQ(canceled, 2);
  EXPECT_EQ(m->statPending->text(), "3");  // two canceled and one still queued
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
