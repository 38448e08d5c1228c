// One task's run up to the point where the credentials service would be
// asked: its work folder, what the extractor is asked for, and every way the
// early steps end. The test thread runs each task itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <stop_token>
#include <string>
#include <vector>

#include "base/paths.h"
#include "support/temp_env.h"
#include "task/manager.h"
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

// Runs a Manager with no worker threads, so a task runs only when a test pops it; fields are built
// in declaration order, so the user folders and log capture outlive the manager, which is
// destroyed first.
class ProcessTest : public ::testing::Test {
 protected:
  // Must come before any other helper, since m_ is null until then; the manager gets no
  // credentials client, so every run here ends before credentials are needed.
  void start(task_testing::ExtractBehaviour behaviour) {
    extractor_ = std::make_shared<FakeExtractor>(std::move(behaviour));
    m_ = ManagerTestPeer::NewWithoutWorkers(cfg_, nullptr, events_, extractor_);
  }
  // Adds one video and runs it on this thread.
  std::string addAndRun(const std::string& path) {
    // at(0) takes the first returned ID and throws rather than reading past an empty result.
    std::string id = m_->Add({path}).at(0);
    // The queued ID is popped and run to its end on this thread, so every check after addAndRun
    // sees a finished run.
    EXPECT_TRUE(ManagerTestPeer::ProcessNext(*m_));
    return id;
  }
  Task listed(const std::string& id) {
    for (const Task& t : m_->List()) {
      if (t.ID == id) return t;
    }
    // A missing task records a failure and yields a default Task, so the caller's checks fail
    // instead of crashing.
    ADD_FAILURE() << "task not listed: " << id;
    return {};
  }
  // The task ended failed at the stage it had reached, announced and logged once.
  void expectFailed(const std::string& id, const std::string& message, const std::string& errText,
                    const Names& names) {
    Task t = listed(id);
    EXPECT_EQ(t.Status, StatusFailed);
    EXPECT_EQ(t.Stage, "失败");
    EXPECT_EQ(t.Progress, 0);
    EXPECT_EQ(t.Error, message);
    // The event names for this task must match exactly, in order.
    EXPECT_EQ(events_->NamesFor(id), names);
    std::vector<Event> evs = events_->EventsFor(id);
    ASSERT_GE(evs.size(), 2u);
    // The last two events, the final update and the task:failed after it, must both carry the same
    // task that List reports.
    EXPECT_EQ(evs[evs.size() - 2].task(), t);
    EXPECT_EQ(evs.back().task(), t);
    // Exactly one "[task]" record in the whole log: the failure is logged once.
    EXPECT_EQ(log_.TaskRecords(), 1);
    // For message M, id X and error E the record reads "[task] M id=X err=E" plus a newline; the
    // leading space in the search ties it to the end of the timestamp prefix.
    std::string line = "[task] " + message + " id=" + id + " err=" + errText + "\n";
    EXPECT_NE(log_.Text().find(" " + line), std::string::npos) << log_.Text();
    EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
  }

  testing_support::ScopedUserDirs dirs_;
  LogCapture log_;
  // Shared with the manager, so a Replace during a test reaches the manager's next run.
  std::shared_ptr<config::Config> cfg_ = MakeConfig(2);
  std::shared_ptr<RecordingEmitter> events_ = std::make_shared<RecordingEmitter>();
  std::shared_ptr<FakeExtractor> extractor_;
  std::unique_ptr<Manager> m_;
};

TEST_F(ProcessTest, ExtractorGetsTheVideoAndTheSettingsOfTheRun) {
  // Every extraction fails, so each run stops right after extracting and only the extractor's
  // arguments are compared.
  start(FailsWith("moov atom not found"));
  // Snapshot is a copy; edits to d reach the manager only through Replace.
  config::Data d = cfg_->Snapshot();
  d.Output.LongEdge = 640;
  d.Output.JpgQuality = 75;
  ASSERT_TRUE(cfg_->Replace(d).ok());
  std::string id = addAndRun("/videos/clip.mp4");

  // Settings are read when the run starts, so a change applies to the next one.
  d.Output.LongEdge = 320;
  ASSERT_TRUE(cfg_->Replace(d).ok());
  // Retry queues the failed task again; the second run sees LongEdge 320 while quality stays 75.
  ASSERT_TRUE(m_->Retry(id).ok());
  ASSERT_TRUE(ManagerTestPeer::ProcessNext(*m_));

  std::vector<task_testing::ExtractCall> calls = extractor_->Calls();
  ASSERT_EQ(calls.size(), 2u);
  // The work folder is "morvalen-" plus digits directly in the test's temporary folder, with the
  // frames folder inside it.
  const std::regex framesDir("^" + dirs_.tmp() + "/morvalen-[0-9]+/frames$");
  for (const auto& c : calls) {
    EXPECT_EQ(c.taskId, id);
    EXPECT_TRUE(std::regex_match(c.outputDir, framesDir)) << c.outputDir;
    EXPECT_EQ(c.opts.VideoPath, "/videos/clip.mp4");
    EXPECT_EQ(c.opts.JpgQuality, 75);
    // FrameCount is 24 in both runs although the test never sets it.
    EXPECT_EQ(c.opts.FrameCount, 24);
    EXPECT_FALSE(c.hadProgressCallback);
  }
  EXPECT_EQ(calls[0].opts.LongEdge, 640);
  EXPECT_EQ(calls[1].opts.LongEdge, 320);
  // Every run has a folder of its own.
  EXPECT_NE(calls[0].outputDir, calls[1].outputDir);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
}

TEST_F(ProcessTest, WorkFolderIsPrivateAndGoneAfterTheRun) {
  std::string seenDir;
  unsigned seenMode = 0;
  // The checks run inside the extractor, while the run's work folder exists.
  start([&](const base::Context&, const std::string& out, const ExtractOptions&) {
    std::filesystem::path work = base::ToPath(out).parent_path();
    seenDir = base::FromPath(work);
    seenMode = static_cast<unsigned>(std::filesystem::status(work).permissions());
    // An empty work folder shows the frames folder is left for the extractor to create.
    EXPECT_TRUE(std::filesystem::is_empty(work));
    return base::Status(base::Error("moov atom not found"));
  });
  addAndRun("a.mp4");
  ASSERT_FALSE(seenDir.empty());
  // Owner read, write and execute only.
  EXPECT_EQ(seenMode, 0700u);
  // The folder is removed even though extraction failed.
  EXPECT_FALSE(std::filesystem::exists(seenDir));
}

TEST_F(ProcessTest, ExtractionErrorIsClassifiedLoggedAndAnnounced) {
  // FFmpeg's last lines of output: the log keeps them as they are.
  const std::string err =
      "ffmpeg exit status 1: [mov,mp4] moov atom not found\nclip.mp4: Invalid data";
  start(FailsWith(err));
  std::string id = addAndRun("clip.mp4");
  expectFailed(id, "视频文件已损坏或不是有效的视频", err,
               {"task:created", "task:updated", "task:updated", "task:failed"});
  EXPECT_EQ(events_->EventsFor(id)[1].task().Stage, "预处理中");
  EXPECT_EQ(events_->EventsFor(id)[1].task().Status, StatusExtracting);
}

TEST_F(ProcessTest, PackingErrorSaysPackingFailed) {
  // The extractor reports success but leaves no frames folder behind.
  start([](const base::Context&, const std::string&, const ExtractOptions&) {
    return base::Status::Ok();
  });
  std::string id = m_->Add({"clip.mp4"}).at(0);
  ASSERT_TRUE(ManagerTestPeer::ProcessNext(*m_));
  Task t = listed(id);
  EXPECT_EQ(t.Status, StatusFailed);
  EXPECT_EQ(t.Stage, "失败");
  EXPECT_EQ(t.Error, "打包失败");
  EXPECT_EQ(t.Progress, 0);
  std::vector<Event> evs = events_->EventsFor(id);
  ASSERT_EQ(events_->NamesFor(id),
            (Names{"task:created", "task:updated", "task:updated", "task:updated", "task:failed"}));
  // The third event is the move to the zipping stage, after the extraction update and before the
  // failed state.
  EXPECT_EQ(evs[2].task().Status, StatusZipping);
  EXPECT_EQ(evs[2].task().Stage, "打包中");
  EXPECT_EQ(log_.TaskRecords(), 1);
  // Only the prefix is matched; the packing error text itself is not checked.
  EXPECT_NE(log_.Text().find("[task] 打包失败 id=" + id + " err="), std::string::npos);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
}

TEST_F(ProcessTest, MissingVideoPathFailsBeforeAnyStage) {
  start(FailsWith("unused"));
  // ListRaw bypasses Add, so no task:created is sent and nothing is queued; Process runs the task
  // directly with its empty path.
  std::string id = ManagerTestPeer::ListRaw(*m_, "");
  ManagerTestPeer::Process(*m_, id);
  expectFailed(id, "找不到视频文件", "video path missing", {"task:updated", "task:failed"});
  // The run fails before extraction, so the extractor is never called.
  EXPECT_TRUE(extractor_->Calls().empty());
}

TEST_F(ProcessTest, UnusableTemporaryFolderFailsBeforeAnyStage) {
  start(FailsWith("unused"));
  std::string id = m_->Add({"clip.mp4"}).at(0);
  // A regular file where the temporary folder should be.
  const std::string blocked = dirs_.tmp() + "/not-a-folder";
  // A file where a folder is expected makes creating the morvalen- subfolder fail.
  testing_support::WriteFile(blocked, "x");
  ::setenv("TMPDIR", blocked.c_str(), 1);
  // The run reads TMPDIR when it starts; it is restored right after so teardown and later code use
  // the test folder again.
  ASSERT_TRUE(ManagerTestPeer::ProcessNext(*m_));
  ::setenv("TMPDIR", dirs_.tmp().c_str(), 1);

  Task t = listed(id);
  EXPECT_EQ(t.Status, StatusFailed);
  EXPECT_EQ(t.Stage, "失败");
  EXPECT_EQ(t.Error, "创建临时目录失败");
  // Only the failure update follows task:created: the run fails before it reaches any stage.
  EXPECT_EQ(events_->NamesFor(id), (Names{"task:created", "task:updated", "task:failed"}));
  EXPECT_EQ(log_.TaskRecords(), 1);
  EXPECT_NE(
      log_.Text().find("[task] 创建临时目录失败 id=" + id + " err=mkdir " + blocked + "/morvalen-"),
      std::string::npos)
      << log_.Text();
  EXPECT_TRUE(extractor_->Calls().empty());
}

TEST_F(ProcessTest, DeadlineIsAFailureNotACancellation) {
  // The text only mentions a deadline; it is an ordinary error, so the run fails and is logged
  // instead of being cancelled.
  start(FailsWith("ffmpeg: context deadline exceeded"));
  std::string id = addAndRun("clip.mp4");
  Task t = listed(id);
  EXPECT_EQ(t.Status, StatusFailed);
  EXPECT_EQ(log_.TaskRecords(), 1);
}

TEST_F(ProcessTest, CancelledExtractionEndsCanceledWithoutLog) {
  // The task is removed while it is being extracted: the removal cancels the run.
  std::string id;
  start([&](const base::Context& ctx, const std::string&, const ExtractOptions&) {
    // Remove is called from inside the extraction, and the run's context is already done when it
    // returns.
    EXPECT_TRUE(m_->Remove(id).ok());
    EXPECT_TRUE(ctx.Done());
    return base::Status(base::Error::Wrap("ffmpeg", base::Canceled()));
  });
  id = m_->Add({"clip.mp4"}).at(0);
  // A message from before the run must survive the cancellation unchanged.
  ManagerTestPeer::Update(*m_, id, [](Task& t) { t.Error = "earlier message"; });
  ASSERT_TRUE(ManagerTestPeer::ProcessNext(*m_));
  std::vector<Event> evs = events_->EventsFor(id);
  ASSERT_EQ(events_->NamesFor(id),
            (Names{"task:created", "task:updated", "task:removed", "task:updated"}));
  Task t = evs.back().task();
  EXPECT_EQ(t.Status, StatusCanceled);
  EXPECT_EQ(t.Stage, "已取消");
  EXPECT_EQ(t.Progress, 0);
  EXPECT_EQ(t.Error, "earlier message");
  EXPECT_EQ(log_.TaskRecords(), 0);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
}

TEST_F(ProcessTest, RemovalBeforeTheRunStoresItsCancelStillCancelsIt) {
  start([](const base::Context& ctx, const std::string&, const ExtractOptions&) {
    // A run that has not seen the cancellation would report a distinct error and fail the status
    // check.
    if (ctx.Done()) return base::Status(base::Error::Wrap("ffmpeg", base::Canceled()));
    return base::Status(base::Error("ran although removed"));
  });
  std::string id = m_->Add({"clip.mp4"}).at(0);
  // The run looked the task up just before the removal: emulate by keeping
  // the state alive through a run that starts after the removal landed.
  ASSERT_TRUE(ManagerTestPeer::RunAfterRemoval(*m_, id));
  std::vector<Event> evs = events_->EventsFor(id);
  ASSERT_FALSE(evs.empty());
  EXPECT_EQ(evs.back().task().Status, StatusCanceled);
  // Whatever work folder the run made lies in this test's temporary folder,
  // and it is gone.
  const std::regex framesDir("^" + dirs_.tmp() + "/morvalen-[0-9]+/frames$");
  // The loop may be empty when the run stops before extracting.
  for (const auto& c : extractor_->Calls()) {
    EXPECT_TRUE(std::regex_match(c.outputDir, framesDir)) << c.outputDir;
  }
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
  // A cancellation is no failure: not a line in the log.
  EXPECT_EQ(log_.Text(), "");
}

TEST_F(ProcessTest, UploadProgressTruncatesThePercentage) {
  start(FailsWith("unused"));
  std::string id = m_->Add({"clip.mp4"}).at(0);
  ManagerTestPeer::Update(*m_, id, [](Task& t) {
    t.Status = StatusUploading;
    t.Stage = "上传中";
  });
  struct Case {
    std::int64_t consumed, total, want;
  };
  // Progress is consumed*100/total truncated: 1/3 gives 33, 2/3 gives 66, 999/1000 gives 99; a
  // total of zero or below gives 0.
  for (const Case& c : {Case{0, 0, 0}, Case{1, 3, 33}, Case{2, 3, 66}, Case{3, 3, 100},
                        Case{7, 0, 0}, Case{7, -5, 0}, Case{999, 1000, 99}}) {
    SCOPED_TRACE(std::to_string(c.consumed) + "/" + std::to_string(c.total));
    std::size_t before = events_->Events().size();
    ManagerTestPeer::UploadProgress(*m_, id, c.consumed, c.total);
    std::vector<Event> evs = events_->Events();
    // Each call emits exactly one event.
    ASSERT_EQ(evs.size(), before + 1);
    EXPECT_EQ(evs.back().name, "task:updated");
    const Task& t = evs.back().task();
    EXPECT_EQ(t.Progress, c.want);
    EXPECT_EQ(t.Stage, "上传中 " + std::to_string(c.want) + "%");
    EXPECT_EQ(t.Status, StatusUploading);
    // The listed task matches the emitted one, so the update reached the stored state.
    EXPECT_EQ(m_->List().at(0), t);
  }
}

TEST_F(ProcessTest, WorkFolderIsGoneBeforeTheRunIsCancelled) {
  // A stop callback on the run's context sees the moment of its cancellation.
  struct Watch {
    std::string workDir;
    std::optional<bool> existedAtCancel;
    // Kept in the shared Watch so the callback stays registered after the extractor returns, until
    // the run's context is cancelled.
    std::optional<std::stop_callback<std::function<void()>>> callback;
  };
  auto watch = std::make_shared<Watch>();
  start([watch](const base::Context& ctx, const std::string& out, const ExtractOptions&) {
    watch->workDir = base::FromPath(base::ToPath(out).parent_path());
    // The callback keeps a raw pointer, since holding the shared_ptr would make Watch own a
    // callback that owns Watch.
    watch->callback.emplace(ctx.Token(), std::function<void()>([w = watch.get()] {
                              w->existedAtCancel = std::filesystem::exists(w->workDir);
                            }));
    return base::Status(base::Error("moov atom not found"));
  });
  addAndRun("clip.mp4");
  // The callback fired, so the run's context was cancelled after the extraction.
  ASSERT_TRUE(watch->existedAtCancel.has_value());
  // The folder was already gone then: cleanup comes before the cancellation.
  EXPECT_FALSE(*watch->existedAtCancel);
}

}  // namespace
}  // namespace task
