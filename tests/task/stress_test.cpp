// Many threads use the manager at once while its workers run, with an
// Emitter that reads the whole list on every event, as the window does. Built
// for the thread sanitizer: any race or lock-order fault shows up there.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "oss/oss_stack.h"
#include "support/temp_env.h"
#include "task/manager.h"
#include "task_fakes.h"

namespace task {
namespace {

using task_testing::Event;
using task_testing::LogCapture;
using task_testing::MakeConfig;
using task_testing::RecordingEmitter;
using task_testing::WorkDirsIn;

constexpr auto kRunFor = std::chrono::seconds(3);
constexpr int kCallers = 8;
constexpr std::size_t kMaxListed = 150;

// Extraction that ends in one of three ways at random: frames written (the
// run goes on to the ZIP, the credentials and the upload), a failure, or a
// short wait that a removal or the shutdown may cut off.
base::Status mixedExtraction(const base::Context& ctx, const std::string& dir,
                             const ExtractOptions&) {
  thread_local std::mt19937 rng{std::random_device{}()};
  switch (rng() % 3) {
    case 0:
      return task_testing::WriteFrames(dir, 2);
    case 1:
      return base::Error("moov atom not found");
    default: {
      std::mutex mu;
      std::condition_variable_any cv;
      std::unique_lock lock(mu);
      cv.wait_for(lock, ctx.Token(), std::chrono::milliseconds(rng() % 20), [] { return false; });
      if (ctx.Done()) return base::Error::Wrap("ffmpeg", base::Canceled());
      return task_testing::WriteFrames(dir, 2);
    }
  }
}

bool stateAllowed(const Task& t) {
  if (t.Status == StatusPending) return t.Stage == "等待中" && t.Error.empty() && t.Progress == 0;
  if (t.Status == StatusDone) return t.Stage == "完成" && t.Progress == 100;
  if (t.Status == StatusCanceled) return t.Stage == "已取消";
  if (t.Status == StatusFailed) {
    if (t.Error == "队列已满") return t.Stage == "等待中" && t.Progress == 0;
    return t.Stage == "失败" && !t.Error.empty();
  }
  return false;  // no run is left in a stage once the manager has stopped
}

TEST(ManagerStress, ConcurrentCallersWorkersAndListingEmitter) {
  testing_support::ScopedUserDirs dirs;
  LogCapture log;
  testing_support::OssStack stack;
  ASSERT_TRUE(stack.ok());

  auto events = std::make_shared<RecordingEmitter>();
  std::atomic<Manager*> manager{nullptr};
  std::atomic<long> listsInEmit{0};
  events->SetHook([&](const std::string& name, const Payload& p) {
    Manager* m = manager.load();
    if (m == nullptr) return;
    std::vector<Task> list = m->List();
    listsInEmit.fetch_add(1);
    // The payload kind belongs to the event.
    if (name == "task:removed") {
      EXPECT_TRUE(std::holds_alternative<std::string>(p));
    } else if (name == "task:cleared") {
      EXPECT_GE(std::get<std::int64_t>(p), 1);
    } else {
      EXPECT_TRUE(std::holds_alternative<Task>(p)) << name;
    }
  });
  auto extractor = std::make_shared<task_testing::FakeExtractor>(mixedExtraction);
  auto m = NewManager(MakeConfig(4), stack.NewCredentialsClient(), events, extractor);
  manager.store(m.get());

  std::atomic<bool> stop{false};
  std::vector<std::thread> callers;
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      std::mt19937 rng(static_cast<unsigned>(c) * 7919u + 1);
      while (!stop.load()) {
        std::vector<Task> list = m->List();
        auto pick = [&]() -> std::string {
          if (list.empty()) return "unknown";
          return list[rng() % list.size()].ID;
        };
        switch (rng() % 6) {
          case 0:
          case 1:
            if (list.size() < kMaxListed) {
              m->Add({"/videos/clip" + std::to_string(rng() % 100) + ".mp4", "notes.txt",
                      "D:\\Videos\\片段.MKV"});
            }
            break;
          case 2:
            (void)m->Retry(pick());
            break;
          case 3:
            (void)m->Remove(pick());
            break;
          case 4:
            m->ClearCompleted();
            break;
          default:
            break;  // the List above
        }
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
      }
    });
  }
  std::this_thread::sleep_for(kRunFor);
  stop.store(true);
  for (auto& t : callers) t.join();
  m->Stop();
  manager.store(nullptr);

  for (const Task& t : m->List()) {
    EXPECT_TRUE(stateAllowed(t)) << t.ID << " " << t.Status << " " << t.Stage << " " << t.Error
                                 << " " << t.Progress;
  }
  const std::vector<Event> all = events->Events();
  for (const Event& e : all) {
    static const std::set<std::string> names = {"task:created", "task:updated", "task:failed",
                                                "task:done",    "task:removed", "task:cleared"};
    EXPECT_EQ(names.count(e.name), 1u) << e.name;
  }
  EXPECT_GT(listsInEmit.load(), 0);
  EXPECT_TRUE(WorkDirsIn(dirs.tmp()).empty());
}

}  // namespace
}  // namespace task
