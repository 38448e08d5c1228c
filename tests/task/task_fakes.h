#pragma once

#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "config/config.h"
#include "task/manager.h"
#include "task/types.h"

namespace task {

// Reaches the manager's insides where the public operations cannot: a
// manager without workers (so the test thread runs each task itself and the
// queue's content is known), direct changes of a task's record, and the
// number of worker threads.
class ManagerTestPeer {
 public:
  static std::unique_ptr<Manager> NewWithoutWorkers(std::shared_ptr<config::Config> cfg,
                                                    std::shared_ptr<sts::Client> stsCli,
                                                    std::shared_ptr<Emitter> emit,
                                                    std::shared_ptr<FrameExtractor> extractor);
  static std::size_t WorkerThreads(const Manager& m);
  static void Process(Manager& m, const std::string& id);
  // Runs the next queued identifier, as a worker would; false when none waits.
  static bool ProcessNext(Manager& m);
  static std::optional<std::string> PopQueued(Manager& m);
  // Changes a listed task's record through its update.
  static Task Update(Manager& m, const std::string& id, const std::function<void(Task&)>& change);
  // Runs the task as a worker would that looked it up just before Remove
  // took it off the list; false when the task is not listed.
  static bool RunAfterRemoval(Manager& m, const std::string& id);
  // Hands a listed task one upload progress report.
  static void UploadProgress(Manager& m, const std::string& id, std::int64_t consumed,
                             std::int64_t total);
  // Lists a task for the path with no check of its extension and no queueing.
  static std::string ListRaw(Manager& m, const std::string& path);
};

}  // namespace task

namespace task_testing {

// A small valid JPEG file's bytes.
std::string TinyJpeg();
// Creates dir and writes count frames "frame_%02d.jpg" into it.
base::Status WriteFrames(const std::string& dir, int count);

std::shared_ptr<config::Config> MakeConfig(std::int64_t concurrency);

struct Event {
  std::string name;
  task::Payload payload;

  bool isTask() const { return std::holds_alternative<task::Task>(payload); }
  const task::Task& task() const { return std::get<task::Task>(payload); }
  // The task identifier the event concerns ("" for "task:cleared").
  std::string id() const;
};

// Records every event. An optional hook runs inside Emit, the way the
// window's bridge re-reads the list there.
class RecordingEmitter : public task::Emitter {
 public:
  void Emit(const std::string& event, const task::Payload& payload) override;

  void SetHook(std::function<void(const std::string&, const task::Payload&)> hook);
  std::vector<Event> Events() const;
  std::vector<Event> EventsFor(const std::string& id) const;
  std::vector<std::string> NamesFor(const std::string& id) const;
  // Waits until pred holds for the recorded events. The wait is bounded only
  // so that a fault fails the test instead of hanging it.
  bool WaitUntil(const std::function<bool(const std::vector<Event>&)>& pred) const;
  // Waits until the task's events include the given event name.
  bool WaitForEvent(const std::string& id, const std::string& name) const;

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<Event> events_;
  std::function<void(const std::string&, const task::Payload&)> hook_;
};

// What one Extract call does.
using ExtractBehaviour = std::function<base::Status(
    const base::Context& ctx, const std::string& outputDir, const task::ExtractOptions& opts)>;
ExtractBehaviour WritesFrames(int count = 3);
ExtractBehaviour FailsWith(std::string text);

struct ExtractCall {
  std::string taskId;
  std::string outputDir;
  task::ExtractOptions opts;
  bool hadProgressCallback = false;
};

// A FrameExtractor for the tests, in place of FFmpeg: every call is recorded
// and then does what its behaviour says. With a gate, calls first wait until
// the gate opens or their context is cancelled (then they return the
// cancellation wrapped, as a killed child process would).
class FakeExtractor : public task::FrameExtractor {
 public:
  explicit FakeExtractor(ExtractBehaviour behaviour, bool gated = false);

  base::Status Extract(const base::Context& ctx, const std::string& taskId,
                       const std::string& outputDir, const task::ExtractOptions& opts,
                       const task::ExtractProgressFn& progress) override;

  std::vector<ExtractCall> Calls() const;
  // Waits until n calls are waiting at the gate at the same time.
  bool WaitWaiting(int n) const;
  void OpenGate();

 private:
  ExtractBehaviour behaviour_;
  mutable std::mutex mu_;
  mutable std::condition_variable_any changed_;
  std::vector<ExtractCall> calls_;
  bool gated_;
  bool open_ = false;
  int waiting_ = 0;
};

// Sends the process log to a file for the object's life.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string Text() const;
  // Number of records that start a "[task] " line.
  int TaskRecords() const;

 private:
  std::string path_;
  std::FILE* file_ = nullptr;
};

// The "morvalen-*" entries of a folder.
std::vector<std::string> WorkDirsIn(const std::string& dir);

// True when the text is a lower-case v4 UUID: 8-4-4-4-12 hex digits.
bool IsV4UUID(const std::string& id);

}  // namespace task_testing
