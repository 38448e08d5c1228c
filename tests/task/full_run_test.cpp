// Whole runs: frames from the test extractor, a real ZIP, credentials from
// the credentials stand-in and an upload to the OSS stand-in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "oss/bucket.h"
#include "oss/oss_stack.h"
#include "support/temp_env.h"
#include "task/manager.h"
#include "task_fakes.h"

namespace task {
namespace {

using task_testing::Event;
using task_testing::FakeExtractor;
using task_testing::LogCapture;
using task_testing::MakeConfig;
using task_testing::RecordingEmitter;
using task_testing::WorkDirsIn;
using task_testing::WritesFrames;
using testing_support::OssStack;
using Names = std::vector<std::string>;

// Members are constructed in declaration order, so dirs_ has redirected HOME and TMPDIR before the
// stack and the manager exist.
class FullRunTest : public ::testing::Test {
 protected:
  // A stack that did not come up makes every later step meaningless, so the test stops here.
  void SetUp() override { ASSERT_TRUE(stack_.ok()); }
  void TearDown() override {
    // Stopping here lets workers finish while events_, extractor_ and the stack are all still
    // alive.
    if (m_) m_->Stop();
  }
  // The manager gets the stack's credentials client and a 24-frame extractor. Add must only be
  // called after this.
  void start(std::int64_t workers = 2) {
    m_ = NewManager(MakeConfig(workers), stack_.NewCredentialsClient(), events_, extractor_);
  }
  // Keeps only events whose payload is a Task, so removal and clearing events, which carry an id
  // or a count, are dropped.
  std::vector<Task> taskEvents(const std::string& id) {
    std::vector<Task> out;
    for (const Event& e : events_->EventsFor(id)) {
      if (e.isTask()) out.push_back(e.task());
    }
    return out;
  }
  // The task ended failed, with one log line and no work folder left. A task
  // that ends done instead fails this at once, not after a wait.
  void expectFailed(const std::string& id, const std::string& message) {
    std::string ending;
    // Stops at the first terminal event of this task, whichever it is. A done task therefore
    // returns at once, and the next assertion reports it.
    ASSERT_TRUE(events_->WaitUntil([&](const std::vector<Event>& evs) {
      for (const Event& e : evs) {
        if (e.id() == id && (e.name == "task:failed" || e.name == "task:done")) {
          ending = e.name;
          return true;
        }
      }
      return false;
    }));
    ASSERT_EQ(ending, "task:failed");
    // The last event of the task is the failure, and its copy must equal the manager's list entry.
    Task t = events_->EventsFor(id).back().task();
    EXPECT_EQ(t.Status, StatusFailed);
    EXPECT_EQ(t.Stage, "失败");
    EXPECT_EQ(t.Error, message);
    EXPECT_EQ(m_->List().at(0), t);
    // Stopping first joins the workers, so the log and work-folder checks see the final state.
    m_->Stop();
    EXPECT_EQ(log_.TaskRecords(), 1);
    // Only the prefix up to err= is checked; the text after it is left open.
    EXPECT_NE(log_.Text().find("[task] " + message + " id=" + id + " err="), std::string::npos)
        << log_.Text();
    EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
  }

  testing_support::ScopedUserDirs dirs_;
  LogCapture log_;
  OssStack stack_;
  std::shared_ptr<RecordingEmitter> events_ = std::make_shared<RecordingEmitter>();
  std::shared_ptr<FakeExtractor> extractor_ = std::make_shared<FakeExtractor>(WritesFrames(24));
  std::unique_ptr<Manager> m_;
};

TEST_F(FullRunTest, VideoEndsAsObjectWithEveryEventInOrder) {
  start();
  // The object key expected below, 20240101X1.zip, comes from this file name with the Clip prefix
  // and the extension gone and the x upper-cased.
  std::string id = m_->Add({"D:\\拍摄\\Clip20240101x1.MP4"}).at(0);
  ASSERT_TRUE(events_->WaitForEvent(id, "task:done"));
  m_->Stop();

  EXPECT_TRUE(stack_.Object(std::string(OssStack::kKeyPrefix) + "/20240101X1.zip").has_value());
  std::vector<Event> evs = events_->EventsFor(id);
  // The minimum is created, three stage updates, one progress report, the final update and done: 1
  // + 3 + 1 + 2 = 7.
  ASSERT_GE(evs.size(), 7u);
  EXPECT_EQ(evs[0].name, "task:created");
  struct Step {
    const Status& status;
    const char* stage;
  };
  const Step steps[] = {
      {StatusExtracting, "预处理中"}, {StatusZipping, "打包中"}, {StatusUploading, "上传中"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(evs[1 + i].name, "task:updated");
    EXPECT_EQ(evs[1 + i].task().Status, steps[i].status);
    EXPECT_EQ(evs[1 + i].task().Stage, steps[i].stage);
    EXPECT_EQ(evs[1 + i].task().Progress, 0);
  }
  // One update per progress report, then done twice over.
  std::size_t reports = evs.size() - 6;
  // The events are 1 + 3 + reports + 2, so reports is evs.size() - 6; 10 events mean 4 progress
  // reports at evs[4] to evs[7].
  EXPECT_GE(reports, 1u);
  std::int64_t last = 0;
  for (std::size_t i = 4; i < 4 + reports; ++i) {
    const Task& t = evs[i].task();
    EXPECT_EQ(evs[i].name, "task:updated");
    EXPECT_EQ(t.Status, StatusUploading);
    EXPECT_EQ(t.Stage, "上传中 " + std::to_string(t.Progress) + "%");
    // Percentages never go backwards, and the last report must reach 100.
    EXPECT_GE(t.Progress, last);
    EXPECT_LE(t.Progress, 100);
    last = t.Progress;
  }
  EXPECT_EQ(last, 100);
  // The final update and done carry identical task copies, which is the "done twice over" above.
  const Event& updated = evs[evs.size() - 2];
  const Event& done = evs.back();
  EXPECT_EQ(updated.name, "task:updated");
  EXPECT_EQ(done.name, "task:done");
  EXPECT_EQ(updated.task(), done.task());
  EXPECT_EQ(done.task().Status, StatusDone);
  EXPECT_EQ(done.task().Progress, 100);
  EXPECT_EQ(done.task().Stage, "完成");
  EXPECT_EQ(done.task().Error, "");
  EXPECT_EQ(m_->List().at(0), done.task());
  EXPECT_EQ(log_.TaskRecords(), 0);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
}

TEST_F(FullRunTest, CredentialsRefusedFailsFromThePackingStage) {
  stack_.CredentialsFault({{"status", 403}, {"body", R"({"error":"denied"})"}});
  start();
  std::string id = m_->Add({"clip1.mp4"}).at(0);
  expectFailed(id, "鉴权失败：服务器拒绝（401/403）");
  std::vector<Task> ts = taskEvents(id);
  // With created, three updates and failed there are five Task events, so ts[ts.size() - 3] is the
  // second update, the zipping one.
  ASSERT_GE(ts.size(), 4u);
  // While the credentials were fetched the task still read "zipping".
  EXPECT_EQ(ts[ts.size() - 3].Status, StatusZipping);
  EXPECT_EQ(ts[ts.size() - 3].Stage, "打包中");
  EXPECT_EQ(ts.back().Progress, 0);
  EXPECT_EQ(events_->NamesFor(id),
            (Names{"task:created", "task:updated", "task:updated", "task:updated", "task:failed"}));
}

TEST_F(FullRunTest, UploadRefusedIsClassified) {
  // Every OSS operation ("*") is refused with 403 AccessDenied, and the manager must turn this
  // into its own upload message.
  stack_.AddFault({{"op", "*"}, {"status", 403}, {"code", "AccessDenied"}, {"times", 0}});
  start();
  std::string id = m_->Add({"clip2.mp4"}).at(0);
  expectFailed(id, "上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）");
  std::vector<Task> ts = taskEvents(id);
  ASSERT_GE(ts.size(), 5u);
  // ts[3] follows created, extracting and zipping, so the upload stage had been reached before the
  // refusal.
  EXPECT_EQ(ts[3].Status, StatusUploading);
  // The bar stays where the upload left it.
  EXPECT_EQ(ts.back().Progress, ts[ts.size() - 3].Progress);
}

TEST_F(FullRunTest, EndlessUploadAnswerFailsTheTask) {
  // A broken endpoint answers the upload with a body that never ends.
  stack_.AddFault({{"op", "PutObject"}, {"status", 200}, {"endless", true}});
  start();
  std::string id = m_->Add({"clip4.mp4"}).at(0);
  expectFailed(id, "上传失败：网络异常");
  // The upload stopped reading a bit past the cap, not gigabytes later.
  const std::int64_t written = stack_.ReplyBytesOnceDone("PutObject");
  EXPECT_GT(written, oss::kMaxReplyBytes);
  EXPECT_LT(written, 32 * oss::kMaxReplyBytes);
}

TEST_F(FullRunTest, RemovalDuringUploadCancelsWithLastPercentage) {
  // Every OSS call stalls for 30 seconds, which keeps the task in the upload stage long enough to
  // remove it.
  stack_.AddFault({{"op", "*"}, {"stall_seconds", 30}});
  start();
  std::string id = m_->Add({"clip3.mp4"}).at(0);
  ASSERT_TRUE(events_->WaitUntil([&](const std::vector<Event>& evs) {
    for (const Event& e : evs) {
      if (e.isTask() && e.task().ID == id && e.task().Status == StatusUploading) return true;
    }
    return false;
  }));
  ASSERT_TRUE(m_->Remove(id).ok());
  ASSERT_TRUE(events_->WaitUntil([&](const std::vector<Event>& evs) {
    for (const Event& e : evs) {
      if (e.isTask() && e.task().ID == id && e.task().Status == StatusCanceled) return true;
    }
    return false;
  }));
  m_->Stop();

  std::vector<Event> evs = events_->EventsFor(id);
  Task canceled = evs.back().task();
  EXPECT_EQ(canceled.Stage, "已取消");
  EXPECT_EQ(canceled.Error, "");
  // The last task event before the cancellation carries the percentage kept.
  std::int64_t before = -1;
  // Scans all events but the last and keeps the progress of the latest one with a Task payload, so
  // a removal event in between is skipped.
  for (std::size_t i = 0; i + 1 < evs.size(); ++i) {
    if (evs[i].isTask()) before = evs[i].task().Progress;
  }
  EXPECT_EQ(canceled.Progress, before);
  EXPECT_EQ(evs.back().name, "task:updated");
  for (const Event& e : evs) EXPECT_NE(e.name, "task:failed");
  EXPECT_TRUE(m_->List().empty());
  // A cancellation writes no task log record and leaves no work folder.
  EXPECT_EQ(log_.TaskRecords(), 0);
  EXPECT_TRUE(WorkDirsIn(dirs_.tmp()).empty());
}

TEST_F(FullRunTest, TwoVideosWithTheSameKeyBothUpload) {
  start(2);
  std::vector<std::string> ids = m_->Add({"/a/take7.mp4", "/b/TAKE7.mkv"});
  // Both names are expected to give the key 7.zip. Both tasks must still end done with nothing
  // logged.
  for (const std::string& id : ids) ASSERT_TRUE(events_->WaitForEvent(id, "task:done"));
  EXPECT_TRUE(stack_.Object(std::string(OssStack::kKeyPrefix) + "/7.zip").has_value());
  EXPECT_EQ(log_.TaskRecords(), 0);
}

}  // namespace
}  // namespace task
