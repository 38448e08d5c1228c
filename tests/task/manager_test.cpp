// The manager's own rules: adding, the queue, retry, removal, clearing,
// workers and shutdown. Runs here never get past frame extraction, so no
// credentials service or OSS is involved.
#include "task/manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "base/paths.h"
#include "support/temp_env.h"
#include "task_fakes.h"

namespace task {
namespace {

using task_testing::Event;
using task_testing::FailsWith;
using task_testing::FakeExtractor;
using task_testing::LogCapture;
using task_testing::MakeConfig;
using task_testing::RecordingEmitter;
using task_testing::WorkDirsIn;
using Names = std::vector<std::string>;

// Task ids in list order, for comparing the list against the ids that Add returned.
std::vector<std::string> idsOf(const std::vector<Task>& tasks) {
  std::vector<std::string> ids;
  for (const Task& t : tasks) ids.push_back(t.ID);
  return ids;
}

// A manager whose queue nobody takes from: the test runs tasks itself.
class IdleManagerTest : public ::testing::Test {
 protected:
  std::shared_ptr<RecordingEmitter> events_ = std::make_shared<RecordingEmitter>();
  // Every extraction fails with this message, so ProcessNext ends a task failed before credentials
  // or OSS would be needed.
  std::shared_ptr<FakeExtractor> extractor_ =
      std::make_shared<FakeExtractor>(FailsWith("moov atom not found"));
  // No worker threads and a null credentials client. Only the test pops the queue, so its contents
  // stay exactly as Add and Retry leave them.
  std::unique_ptr<Manager> m_ =
      ManagerTestPeer::NewWithoutWorkers(MakeConfig(2), nullptr, events_, extractor_);

  // Sets the status through the test peer, bypassing the Add and Retry rules.
  void setStatus(const std::string& id, const Status& s) {
    ManagerTestPeer::Update(*m_, id, [&](Task& t) { t.Status = s; });
  }
  // Fills the queue to the brim with fresh tasks.
  void fillQueue() {
    // No worker pops, so kQueueCapacity Adds take every slot and the next Add meets a full queue.
    for (std::size_t i = 0; i < kQueueCapacity; ++i) {
      ASSERT_EQ(m_->Add({"fill.mp4"}).size(), 1u);
    }
  }
};

TEST_F(IdleManagerTest, AddWithoutVideosMakesNothing) {
  // .txt, .m2ts, .3gp, a missing extension and an empty path are skipped. A path where .mp4
  // belongs to a folder, or that ends in a slash, is not a video either.
  EXPECT_TRUE(m_->Add({}).empty());
  EXPECT_TRUE(m_->Add({"notes.txt", "clip.m2ts", "phone.3gp", "movie.mp4/", "movie.mp4/readme",
                       "C:\\film.mp4\\cover", "noext", ""})
                  .empty());
  EXPECT_TRUE(m_->List().empty());
  EXPECT_TRUE(events_->Events().empty());
}

TEST_F(IdleManagerTest, AddMakesPendingTasksInPathOrder) {
  auto before = std::chrono::system_clock::now();
  // b.txt is dropped. The extension test ignores case (.MKV) and both slash styles work, so two
  // ids come back.
  std::vector<std::string> ids = m_->Add({"/videos/a.mp4", "b.txt", "D:\\clips\\c.MKV"});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  for (const std::string& id : ids) EXPECT_TRUE(task_testing::IsV4UUID(id)) << id;

  std::vector<Event> evs = events_->Events();
  ASSERT_EQ(evs.size(), 2u);
  EXPECT_EQ(evs[0].name, "task:created");
  EXPECT_EQ(evs[0].task().ID, ids[0]);
  EXPECT_EQ(evs[1].name, "task:created");
  EXPECT_EQ(evs[1].task().ID, ids[1]);

  std::vector<Task> list = m_->List();
  ASSERT_EQ(idsOf(list), ids);
  // VideoName is the file name without its folder or extension, whichever slash separates them.
  EXPECT_EQ(list[0].VideoName, "a");
  EXPECT_EQ(list[1].VideoName, "c");
  for (const Task& t : list) {
    EXPECT_EQ(t.Status, StatusPending);
    EXPECT_EQ(t.Progress, 0);
    EXPECT_EQ(t.Stage, "等待中");
    EXPECT_EQ(t.Error, "");
    EXPECT_GE(t.CreatedAt, before);
    // A new task's created and updated stamps are the same instant.
    EXPECT_EQ(t.CreatedAt, t.UpdatedAt);
  }
  EXPECT_EQ(evs[0].task(), list[0]);

  // Both went into the queue, in order.
  EXPECT_EQ(ManagerTestPeer::PopQueued(*m_), ids[0]);
  EXPECT_EQ(ManagerTestPeer::PopQueued(*m_), ids[1]);
  EXPECT_EQ(ManagerTestPeer::PopQueued(*m_), std::nullopt);
}

// Add does not deduplicate paths: each occurrence gets its own id and task.
TEST_F(IdleManagerTest, SamePathTwiceMakesTwoTasks) {
  std::vector<std::string> ids = m_->Add({"x.mp4", "x.mp4"});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_NE(ids[0], ids[1]);
  EXPECT_EQ(m_->List().size(), 2u);
}

TEST_F(IdleManagerTest, FullQueueFailsTheNewTaskAndLetsItBeRetriedLater) {
  fillQueue();
  for (const Event& e : events_->Events()) EXPECT_EQ(e.name, "task:created");

  std::vector<std::string> ids = m_->Add({"late.mp4"});
  ASSERT_EQ(ids.size(), 1u);
  const std::string late = ids[0];
  // A task that cannot be queued is still created and listed, then failed at once with 队列已满 while
  // its stage keeps the pending text.
  EXPECT_EQ(events_->NamesFor(late), (Names{"task:created", "task:failed"}));
  Task failed = events_->EventsFor(late)[1].task();
  EXPECT_EQ(failed.Status, StatusFailed);
  EXPECT_EQ(failed.Error, "队列已满");
  EXPECT_EQ(failed.Stage, "等待中");
  EXPECT_EQ(failed.Progress, 0);
  EXPECT_EQ(m_->List().back(), failed);

  // Retrying while the queue is still full fails the same way.
  base::Status s = m_->Retry(late);
  // Retry first moves the task back to pending (task:updated), then fails it again when the push
  // is refused, and returns the same error text.
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().Text(), "队列已满");
  EXPECT_EQ(events_->NamesFor(late),
            (Names{"task:created", "task:failed", "task:updated", "task:failed"}));
  EXPECT_EQ(events_->EventsFor(late)[2].task().Status, StatusPending);
  EXPECT_EQ(m_->List().back().Status, StatusFailed);
  EXPECT_EQ(m_->List().back().Error, "队列已满");

  // Once a place is free the retry queues it at the end.
  ASSERT_TRUE(ManagerTestPeer::PopQueued(*m_).has_value());
  // The pop above freed one slot, so this retry is queued behind the tasks already waiting.
  ASSERT_TRUE(m_->Retry(late).ok());
  Task now = m_->List().back();
  EXPECT_EQ(now.Status, StatusPending);
  EXPECT_EQ(now.Error, "");
  std::optional<std::string> last;
  while (auto id = ManagerTestPeer::PopQueued(*m_)) last = id;
  // Draining the whole queue shows the retried id came last.
  EXPECT_EQ(last, late);
}

TEST_F(IdleManagerTest, RetryRefusesUnknownAndUnfinishedTasks) {
  base::Status unknown = m_->Retry("no-such-task");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().Text(), "任务不存在");

  // Every state other than failed or canceled refuses retry, done included.
  for (const Status& s :
       {StatusPending, StatusExtracting, StatusZipping, StatusUploading, StatusDone}) {
    SCOPED_TRACE(s);
    std::string id = m_->Add({"v.mp4"})[0];
    Task before = ManagerTestPeer::Update(*m_, id, [&](Task& t) {
      t.Status = s;
      t.Progress = 40;
      t.Stage = "stage";
    });
    // A refused retry must emit nothing.
    std::size_t eventsBefore = events_->Events().size();
    base::Status r = m_->Retry(id);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().Text(), "任务当前状态不可重试");
    EXPECT_EQ(events_->Events().size(), eventsBefore);
    Task after = m_->List().back();
    // Nothing changed but the update stamp, which a refused retry may touch.
    after.UpdatedAt = before.UpdatedAt;
    EXPECT_EQ(after, before);
  }
}

TEST_F(IdleManagerTest, RetryOfFailedOrCanceledTaskStartsItAfresh) {
  for (const Status& s : {StatusFailed, StatusCanceled}) {
    SCOPED_TRACE(s);
    std::vector<std::string> ids = m_->Add({"first.mp4", "retried.mp4", "third.mp4"});
    // Empties the queue, so the only id queued afterwards is the one Retry puts back.
    while (ManagerTestPeer::PopQueued(*m_)) {
    }
    // Update returns the task after the change. Its CreatedAt must survive the retry.
    Task before = ManagerTestPeer::Update(*m_, ids[1], [&](Task& t) {
      t.Status = s;
      t.Progress = 40;
      t.Stage = "失败";
      t.Error = "上传失败";
    });

    // A successful retry resets status, progress, error and stage, but keeps the id, the name and
    // the creation time.
    ASSERT_TRUE(m_->Retry(ids[1]).ok());
    Event last = events_->Events().back();
    EXPECT_EQ(last.name, "task:updated");
    Task t = last.task();
    EXPECT_EQ(t.ID, ids[1]);
    EXPECT_EQ(t.Status, StatusPending);
    EXPECT_EQ(t.Progress, 0);
    EXPECT_EQ(t.Error, "");
    EXPECT_EQ(t.Stage, "等待中");
    EXPECT_EQ(t.VideoName, "retried");
    EXPECT_EQ(t.CreatedAt, before.CreatedAt);

    // Each pass appends three tasks and the retried one is the middle of the newest three, hence
    // list.size() - 2.
    std::vector<Task> list = m_->List();
    ASSERT_GE(list.size(), 3u);
    EXPECT_EQ(list[list.size() - 2], t);  // keeps its place
    EXPECT_EQ(ManagerTestPeer::PopQueued(*m_), ids[1]);

    // The status test and the change are one step: a second retry is refused.
    base::Status again = m_->Retry(ids[1]);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().Text(), "任务当前状态不可重试");
  }
}

TEST_F(IdleManagerTest, RemoveTakesTheTaskOutAndKeepsTheOrder) {
  std::vector<std::string> ids = m_->Add({"1.mp4", "2.mp4", "3.mp4"});
  ASSERT_TRUE(m_->Remove(ids[1]).ok());
  EXPECT_EQ(idsOf(m_->List()), (Names{ids[0], ids[2]}));
  Event e = events_->Events().back();
  EXPECT_EQ(e.name, "task:removed");
  // task:removed carries only the id as a string, since the task itself is gone.
  EXPECT_EQ(std::get<std::string>(e.payload), ids[1]);

  std::size_t count = events_->Events().size();
  // A second removal of the same id and the removal of an unknown id both fail with 任务不存在 and emit
  // nothing.
  for (const std::string& id : {ids[1], std::string("unknown")}) {
    base::Status s = m_->Remove(id);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().Text(), "任务不存在");
  }
  EXPECT_EQ(events_->Events().size(), count);

  // The removed task's identifier is still queued; taking it runs nothing.
  LogCapture log;
  // Popping ids[0] out of the way leaves the removed ids[1] next for ProcessNext.
  EXPECT_EQ(ManagerTestPeer::PopQueued(*m_), ids[0]);
  // ProcessNext takes the removed id; with no task behind it, no event, extraction, log record or
  // work folder follows.
  ASSERT_TRUE(ManagerTestPeer::ProcessNext(*m_));
  EXPECT_EQ(events_->Events().size(), count);
  EXPECT_TRUE(extractor_->Calls().empty());
  EXPECT_EQ(log.TaskRecords(), 0);
  // This fixture has no ScopedUserDirs, so the check looks in the folder base::TempDir returns.
  EXPECT_TRUE(WorkDirsIn(base::TempDir()).empty());
}

TEST_F(IdleManagerTest, ClearCompletedRemovesFinishedTasksOnly) {
  std::vector<std::string> ids = m_->Add({"a.mp4", "b.mp4", "c.mp4", "d.mp4", "e.mp4"});
  setStatus(ids[1], StatusDone);
  setStatus(ids[2], StatusFailed);
  setStatus(ids[3], StatusUploading);
  setStatus(ids[4], StatusCanceled);
  std::size_t count = events_->Events().size();

  // Done, failed and canceled count as completed, so three of five go. The pending and uploading
  // tasks stay in their order.
  EXPECT_EQ(m_->ClearCompleted(), 3);
  EXPECT_EQ(idsOf(m_->List()), (Names{ids[0], ids[3]}));
  std::vector<Event> evs = events_->Events();
  ASSERT_EQ(evs.size(), count + 1);
  EXPECT_EQ(evs.back().name, "task:cleared");
  // task:cleared carries the count as an int64, one event per call.
  EXPECT_EQ(std::get<std::int64_t>(evs.back().payload), 3);

  // A second call finds nothing and emits no event for zero.
  EXPECT_EQ(m_->ClearCompleted(), 0);
  EXPECT_EQ(events_->Events().size(), count + 1);
  for (const std::string& gone : {ids[1], ids[2], ids[4]}) {
    // Cleared tasks are gone, so Retry no longer finds them.
    EXPECT_EQ(m_->Retry(gone).error().Text(), "任务不存在");
  }
}

// Workers whose extractions wait at a gate until the test opens it.
class GatedManagerTest : public ::testing::Test {
 protected:
  // Stop cancels tasks still held at the closed gate, as ManagerStop shows, so no worker outlives
  // the fixture.
  void TearDown() override {
    if (m_) m_->Stop();
  }
  void start(std::int64_t workers) {
    m_ = NewManager(MakeConfig(workers), nullptr, events_, extractor_);
  }

  testing_support::ScopedUserDirs dirs_;
  LogCapture log_;
  std::shared_ptr<FakeExtractor> extractor_ =
      std::make_shared<FakeExtractor>(FailsWith("moov atom not found"), true);
  std::shared_ptr<RecordingEmitter> events_ = std::make_shared<RecordingEmitter>();
  std::unique_ptr<Manager> m_;
};
using ManagerWorkers = GatedManagerTest;
using ManagerStop = GatedManagerTest;

TEST_F(ManagerWorkers, CountIsReadOnceWithTwoForZeroOrLess) {
  struct Case {
    std::int64_t concurrency;
    std::size_t want;
  };
  // Zero or negative concurrency falls back to two workers. Positive values are used as given.
  for (const Case& c : {Case{0, 2}, Case{-3, 2}, Case{1, 1}, Case{5, 5}, Case{12, 12}}) {
    SCOPED_TRACE(c.concurrency);
    auto cfg = MakeConfig(c.concurrency);
    auto m = NewManager(cfg, nullptr, nullptr, std::make_shared<FakeExtractor>(FailsWith("x")));
    // Changing Concurrency to 7 after construction must leave the thread count as it was when the
    // manager was built.
    config::Data d = cfg->Snapshot();
    d.Concurrency = 7;
    ASSERT_TRUE(cfg->Replace(d).ok());
    EXPECT_EQ(ManagerTestPeer::WorkerThreads(*m), c.want);
    m->Stop();
  }
}

TEST_F(ManagerWorkers, RunTasksSideBySide) {
  start(5);
  std::vector<std::string> ids = m_->Add({"1.mp4", "2.mp4", "3.mp4", "4.mp4", "5.mp4"});
  // Five workers: all five tasks wait in extraction at the same time.
  ASSERT_TRUE(extractor_->WaitWaiting(5));
  extractor_->OpenGate();
  for (const std::string& id : ids) ASSERT_TRUE(events_->WaitForEvent(id, "task:failed"));
  m_->Stop();
  // Each failed extraction writes one task log record, five in all, and every work folder is
  // cleaned up.
  EXPECT_EQ(log_.TaskRecords(), 5);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
}

TEST_F(ManagerWorkers, RemovedWhileQueuedIsNeverRun) {
  start(1);
  std::string first = m_->Add({"first.mp4"})[0];
  // The single worker is blocked on first, so the next two tasks stay queued and removed can be
  // taken out before anything reaches it.
  ASSERT_TRUE(extractor_->WaitWaiting(1));
  std::string removed = m_->Add({"removed.mp4"})[0];
  std::string last = m_->Add({"last.mp4"})[0];
  ASSERT_TRUE(m_->Remove(removed).ok());
  extractor_->OpenGate();
  // One worker takes identifiers in order, so "removed" was taken before "last".
  ASSERT_TRUE(events_->WaitForEvent(last, "task:failed"));
  m_->Stop();

  std::vector<std::string> extracted;
  for (const auto& call : extractor_->Calls()) extracted.push_back(call.taskId);
  // Only first and last were extracted: the removed id was taken from the queue but not run.
  EXPECT_EQ(extracted, (Names{first, last}));
  EXPECT_EQ(events_->NamesFor(removed), (Names{"task:created", "task:removed"}));
  // Two failures give two log records; the removed task logs nothing.
  EXPECT_EQ(log_.TaskRecords(), 2);
}

TEST_F(ManagerStop, CancelsRunningTasksAndLeavesWaitingOnesPending) {
  start(1);
  std::vector<std::string> ids = m_->Add({"run.mp4", "wait1.mp4", "wait2.mp4"});
  ASSERT_TRUE(extractor_->WaitWaiting(1));
  // Stop while the only worker waits at the gate: the running task is canceled and the queued ones
  // are never started.
  m_->Stop();

  std::vector<Task> list = m_->List();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].Status, StatusCanceled);
  EXPECT_EQ(list[0].Stage, "已取消");
  EXPECT_EQ(list[0].Error, "");
  // The running task emits created, its extracting update, then the canceled update.
  EXPECT_EQ(events_->NamesFor(ids[0]), (Names{"task:created", "task:updated", "task:updated"}));
  for (int i : {1, 2}) {
    EXPECT_EQ(list[i].Status, StatusPending);
    EXPECT_EQ(list[i].Stage, "等待中");
    EXPECT_EQ(events_->NamesFor(ids[i]), (Names{"task:created"}));
  }
  EXPECT_EQ(extractor_->Calls().size(), 1u);
  EXPECT_EQ(log_.TaskRecords(), 0);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());

  // Late calls from a dialog left open must not crash; nothing runs any more.
  EXPECT_EQ(m_->Add({"late.mp4"}).size(), 1u);
  // Stop can be called a second time.
  m_->Stop();
}

TEST(ManagerEmitter, MissingEmitterIsAllowed) {
  testing_support::ScopedUserDirs dirs;
  LogCapture log;
  // A null emitter: the manager must still run and fail the task with no event sink at all.
  auto m = NewManager(MakeConfig(1), nullptr, nullptr,
                      std::make_shared<FakeExtractor>(FailsWith("moov atom not found")));
  std::string id = m->Add({"quiet.mp4"})[0];
  auto failed = [&] { return m->List().at(0).Status == StatusFailed; };
  // There are no events to wait on, so this polls at most 6000 times 10 ms, one minute.
  for (int i = 0; i < 6000 && !failed(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  m->Stop();
  Task t = m->List().at(0);
  EXPECT_EQ(t.ID, id);
  EXPECT_EQ(t.Status, StatusFailed);
  // The extractor's message maps to this error text.
  EXPECT_EQ(t.Error, "视频文件已损坏或不是有效的视频");
  EXPECT_EQ(log.TaskRecords(), 1);
}

// Like the window's bridge, reads the whole list inside every Emit. The read
// runs on another thread: there a lock that the manager still holds while it
// emits makes the read wait (on the emitting thread itself a shared lock could
// seem to be granted). The wait is bounded only so that such a fault fails the
// test instead of hanging it; a read still waiting is parked until Drain.
class ListingEmitter : public Emitter {
 public:
  // One emitted event, with the list read while it was being handled.
  struct Seen {
    std::string name;
    Payload payload;
    std::optional<std::vector<Task>> list;  // none: the read did not finish in time
  };

  // Starts reading the list at each event; before that events are ignored.
  void Attach(const Manager* m) { manager_.store(m); }

  // Waits up to 20 seconds for a List read on another thread and records the result with the event
  // and its payload.
  void Emit(const std::string& event, const Payload& payload) override {
    const Manager* m = manager_.load();
    if (!m) return;
    // launch::async forces a new thread, so a lock still held by the emitting thread blocks the
    // read instead of being taken again by that same thread.
    std::future<std::vector<Task>> read = std::async(std::launch::async, [m] { return m->List(); });
    Seen seen{event, payload, std::nullopt};
    bool done = read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    if (done) seen.list = read.get();
    std::lock_guard lock(mu_);
    // A timed-out read is kept as its future, because destroying a future from std::async waits
    // for its thread and would block Emit until the manager lets go.
    if (!done) parked_.push_back(std::move(read));
    seen_.push_back(std::move(seen));
  }

  // Waits for the parked reads, which finish once the operation has let go.
  void Drain() {
    // Holds mu_ while waiting; the parked reads call only List and never take mu_.
    std::lock_guard lock(mu_);
    for (auto& read : parked_) read.wait();
    parked_.clear();
  }

  // Returns a copy taken under the lock, since Emit may run on a different thread than the reader.
  std::vector<Seen> Events() {
    std::lock_guard lock(mu_);
    return seen_;
  }

 private:
  // Atomic because Attach and Emit may run on different threads. It stays null until Attach, so
  // events from prepare are skipped.
  std::atomic<const Manager*> manager_{nullptr};
  std::mutex mu_;
  std::vector<Seen> seen_;
  std::vector<std::future<std::vector<Task>>> parked_;
};

TEST(ManagerEmitter, EveryEventMayReadTheListWithTheChangeApplied) {
  // Each case prepares a manager without workers (events not yet read), then
  // runs one emitting operation while every event reads the list.
  struct Case {
    const char* name;
    // prepare runs before Attach, so its events are not recorded; only act's are.
    std::function<void(Manager&, std::string& id)> prepare;
    std::function<void(Manager&, std::string& id)> act;
    Names want;
  };
  // Fills every slot; with no workers, nothing empties them.
  auto fillQueue = [](Manager& m) {
    for (std::size_t i = 0; i < kQueueCapacity; ++i) ASSERT_EQ(m.Add({"fill.mp4"}).size(), 1u);
  };
  // Creates a task, pops its id so it is no longer queued, and marks it failed, ready for Retry.
  auto addFailed = [](Manager& m, std::string& id) {
    id = m.Add({"retried.mp4"}).at(0);
    ASSERT_EQ(ManagerTestPeer::PopQueued(m), id);
    ManagerTestPeer::Update(m, id, [](Task& t) { t.Status = StatusFailed; });
  };
  auto nothing = [](Manager&, std::string&) {};
  const std::vector<Case> cases = {
      {"add", nothing, [](Manager& m, std::string& id) { id = m.Add({"new.mp4"}).at(0); },
       Names{"task:created"}},
      {"add to a full queue", [&](Manager& m, std::string&) { fillQueue(m); },
       [](Manager& m, std::string& id) { id = m.Add({"late.mp4"}).at(0); },
       Names{"task:created", "task:failed"}},
      {"retry", addFailed, [](Manager& m, std::string& id) { ASSERT_TRUE(m.Retry(id).ok()); },
       Names{"task:updated"}},
      {"retry with a full queue",
       [&](Manager& m, std::string& id) {
         addFailed(m, id);
         fillQueue(m);
       },
       [](Manager& m, std::string& id) { EXPECT_EQ(m.Retry(id).error().Text(), "队列已满"); },
       Names{"task:updated", "task:failed"}},
      {"remove",
       [](Manager& m, std::string& id) {
         id = m.Add({"kept.mp4", "removed.mp4"}).at(1);
       },
       [](Manager& m, std::string& id) { ASSERT_TRUE(m.Remove(id).ok()); }, Names{"task:removed"}},
      {"clear completed",
       [](Manager& m, std::string&) {
         std::vector<std::string> ids = m.Add({"a.mp4", "b.mp4", "c.mp4", "d.mp4"});
         ManagerTestPeer::Update(m, ids[1], [](Task& t) { t.Status = StatusDone; });
         ManagerTestPeer::Update(m, ids[2], [](Task& t) { t.Status = StatusCanceled; });
       },
       [](Manager& m, std::string&) { EXPECT_EQ(m.ClearCompleted(), 2); }, Names{"task:cleared"}},
      {"a run that fails", [](Manager& m, std::string& id) { id = m.Add({"broken.mp4"}).at(0); },
       [](Manager& m, std::string&) { ASSERT_TRUE(ManagerTestPeer::ProcessNext(m)); },
       Names{"task:updated", "task:updated", "task:failed"}},
  };

  // One sandbox and one log capture serve all cases; the failing-run case extracts and so needs
  // the sandboxed folders.
  testing_support::ScopedUserDirs dirs;
  LogCapture log;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto events = std::make_shared<ListingEmitter>();
    // A fresh manager per case with no workers, so only act decides what gets processed.
    std::unique_ptr<Manager> m = ManagerTestPeer::NewWithoutWorkers(
        MakeConfig(2), nullptr, events,
        std::make_shared<FakeExtractor>(FailsWith("moov atom not found")));
    std::string id;
    c.prepare(*m, id);
    // Attached only now, so only act's events carry list snapshots.
    events->Attach(m.get());
    c.act(*m, id);
    // Drain first, so no parked read is still calling List when the manager is destroyed at the
    // end of the iteration.
    events->Drain();

    std::vector<ListingEmitter::Seen> seen = events->Events();
    Names names;
    for (const auto& s : seen) names.push_back(s.name);
    EXPECT_EQ(names, c.want);
    for (const auto& s : seen) {
      SCOPED_TRACE(s.name);
      // The read must not have waited for the manager to finish emitting.
      ASSERT_TRUE(s.list.has_value()) << "the list stayed locked while the event was handled";
      const std::vector<Task>& list = *s.list;
      auto listed = [&](const std::string& taskId) {
        return std::find_if(list.begin(), list.end(),
                            [&](const Task& t) { return t.ID == taskId; });
      };
      // A Task payload must equal its list entry, which shows the change was applied before the
      // emit.
      if (const Task* t = std::get_if<Task>(&s.payload)) {
        // The event's copy is what the list shows at that moment.
        auto it = listed(t->ID);
        ASSERT_NE(it, list.end());
        EXPECT_EQ(*it, *t);
      } else if (const std::string* removed = std::get_if<std::string>(&s.payload)) {
        EXPECT_EQ(*removed, id);
        EXPECT_EQ(listed(*removed), list.end());
      } else {
        EXPECT_EQ(std::get<std::int64_t>(s.payload), 2);
        EXPECT_EQ(list.size(), 2u);
        for (const Task& t : list) EXPECT_EQ(t.Status, StatusPending);
      }
    }
  }
}

}  // namespace
}  // namespace task
