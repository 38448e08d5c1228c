/*
 * Test doubles and helpers for the task tests: a recording emitter, a scripted frame extractor, a
 * log capture, checks for work folders and IDs, and ManagerTestPeer, which reaches into Manager's
 * private queue, task map and run steps. RecordingEmitter and FakeExtractor each keep their
 * records behind one mutex and signal a condition variable, so a test can block until an event
 * shows up or until enough extractions wait at the gate. The peer lets a test pop one queued task
 * and run it on its own thread, insert a task without Add, or run a task's state after it was
 * removed.
 */
#include "task_fakes.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <regex>
#include <utility>

#include "base/log.h"
#include "base/paths.h"
#include "base/strings.h"
#include "support/temp_env.h"
#include "task/task_state.h"
#include "task/video_paths.h"

namespace task_testing {
namespace {

// An 8x8 red JPEG, made once with ffmpeg, so frames are real image files.
const unsigned char kTinyJpeg[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x02, 0x00, 0x00,
    0x01, 0x00, 0x01, 0x00, 0x00, 0xff, 0xfe, 0x00, 0x10, 0x4c, 0x61, 0x76, 0x63, 0x35, 0x39,
    0x2e, 0x33, 0x37, 0x2e, 0x31, 0x30, 0x30, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x08, 0x14,
    0x14, 0x17, 0x14, 0x17, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x1b, 0x20, 0x1e, 0x20, 0x21, 0x21,
    0x21, 0x20, 0x20, 0x20, 0x20, 0x21, 0x21, 0x21, 0x24, 0x24, 0x24, 0x2a, 0x2a, 0x2a, 0x24,
    0x24, 0x24, 0x21, 0x21, 0x24, 0x24, 0x28, 0x28, 0x2a, 0x2a, 0x2e, 0x2f, 0x2e, 0x2b, 0x2b,
    0x2a, 0x2b, 0x2f, 0x2f, 0x32, 0x32, 0x32, 0x3c, 0x3c, 0x39, 0x39, 0x46, 0x46, 0x48, 0x56,
    0x56, 0x67, 0xff, 0xc4, 0x00, 0x4c, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x01, 0x01, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0x07, 0x10,
    0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc0, 0x00, 0x11, 0x08, 0x00, 0x08, 0x00, 0x08, 0x03,
    0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00, 0xff, 0xda, 0x00, 0x0c, 0x03, 0x01,
    0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x8b, 0x00, 0x51, 0x7f, 0x7f, 0xff, 0xd9,
};

}  // namespace

// The length comes from sizeof, so the embedded zero bytes stay in the string; building it from
// the pointer alone would stop at the first zero.
std::string TinyJpeg() {
  return std::string(reinterpret_cast<const char*>(kTinyJpeg), sizeof kTinyJpeg);
}

base::Status WriteFrames(const std::string& dir, int count) {
  std::error_code ec;
  // Missing parent folders are created too; a failure comes back as a "mkdir" path error and
  // writes no frames.
  std::filesystem::create_directories(base::ToPath(dir), ec);
  if (ec) return base::PathError("mkdir", dir, ec);
  // Frames are numbered from 1 with two digits, so count 2 gives frame_01.jpg and frame_02.jpg; a
  // count of 0 leaves an empty but existing folder.
  for (int i = 1; i <= count; ++i) {
    testing_support::WriteFile(dir + base::Sprintf("/frame_%02d.jpg", i), TinyJpeg());
  }
  return base::Status::Ok();
}

std::shared_ptr<config::Config> MakeConfig(std::int64_t concurrency) {
  config::Data d = config::DefaultData();
  // Only the concurrency differs from the default data.
  d.Concurrency = concurrency;
  return std::make_shared<config::Config>(d, "");
}

// A Task payload yields its ID, a string payload (task:removed) is the ID itself, and any other
// payload, such as task:cleared's count, yields "" and so never matches a task.
std::string Event::id() const {
  if (const auto* t = std::get_if<task::Task>(&payload)) return t->ID;
  if (const auto* s = std::get_if<std::string>(&payload)) return *s;
  return "";
}

// The hook is copied under mu_ and called after the lock is released, so it can call back into the
// manager, for example List, or read this emitter without mu_ being held.
void RecordingEmitter::Emit(const std::string& event, const task::Payload& payload) {
  std::function<void(const std::string&, const task::Payload&)> hook;
  {
    std::lock_guard lock(mu_);
    // The event is stored before the hook runs, so a hook that reads Events() already sees it.
    events_.push_back(Event{event, payload});
    hook = hook_;
  }
  if (hook) hook(event, payload);
  // Waiters re-check their predicate against events_ under mu_, so the notify only needs to follow
  // the push.
  changed_.notify_all();
}

void RecordingEmitter::SetHook(std::function<void(const std::string&, const task::Payload&)> hook) {
  std::lock_guard lock(mu_);
  hook_ = std::move(hook);
}

std::vector<Event> RecordingEmitter::Events() const {
  std::lock_guard lock(mu_);
  return events_;
}

std::vector<Event> RecordingEmitter::EventsFor(const std::string& id) const {
  std::vector<Event> out;
  // Events() returns a copy that lives for the whole loop, so moving its elements out touches
  // nothing shared.
  for (Event& e : Events()) {
    if (e.id() == id) out.push_back(std::move(e));
  }
  return out;
}

std::vector<std::string> RecordingEmitter::NamesFor(const std::string& id) const {
  std::vector<std::string> out;
  for (const Event& e : EventsFor(id)) out.push_back(e.name);
  return out;
}

bool RecordingEmitter::WaitUntil(const std::function<bool(const std::vector<Event>&)>& pred) const {
  std::unique_lock lock(mu_);
  // The predicate runs under mu_ on the live list; after 60 seconds without it holding, the result
  // is false.
  return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return pred(events_); });
}

bool RecordingEmitter::WaitForEvent(const std::string& id, const std::string& name) const {
  return WaitUntil([&](const std::vector<Event>& events) {
    for (const Event& e : events) {
      if (e.name == name && e.id() == id) return true;
    }
    return false;
  });
}

ExtractBehaviour WritesFrames(int count) {
  // count is captured by value, so the behaviour stays valid after the call that made it.
  return [count](const base::Context&, const std::string& dir, const task::ExtractOptions&) {
    return WriteFrames(dir, count);
  };
}

ExtractBehaviour FailsWith(std::string text) {
  return [text](const base::Context&, const std::string&, const task::ExtractOptions&) {
    return base::Status(base::Error(text));
  };
}

FakeExtractor::FakeExtractor(ExtractBehaviour behaviour, bool gated)
    : behaviour_(std::move(behaviour)), gated_(gated) {}

base::Status FakeExtractor::Extract(const base::Context& ctx, const std::string& taskId,
                                    const std::string& outputDir, const task::ExtractOptions& opts,
                                    const task::ExtractProgressFn& progress) {
  {
    std::unique_lock lock(mu_);
    // The call is recorded before the gate and before the cancellation check, so even runs
    // cancelled before extraction appear in Calls().
    calls_.push_back(ExtractCall{taskId, outputDir, opts, static_cast<bool>(progress)});
    if (gated_) {
      // The count rises before the notify so WaitWaiting(n) can see this call parked at the gate.
      ++waiting_;
      changed_.notify_all();
      // The wait takes the run's stop token, which needs a condition_variable_any; it returns
      // false when the run is cancelled before OpenGate, and that becomes the same wrapped
      // cancellation the ffmpeg path reports.
      bool opened = changed_.wait(lock, ctx.Token(), [this] { return open_; });
      --waiting_;
      if (!opened) return base::Error::Wrap("ffmpeg", base::Canceled());
    }
  }
  // The lock is already released here, so the behaviour may call back into the manager or into
  // Calls() without deadlocking.
  if (ctx.Done()) return base::Error::Wrap("ffmpeg", base::Canceled());
  return behaviour_(ctx, outputDir, opts);
}

std::vector<ExtractCall> FakeExtractor::Calls() const {
  std::lock_guard lock(mu_);
  return calls_;
}

bool FakeExtractor::WaitWaiting(int n) const {
  std::unique_lock lock(mu_);
  // Waits at most 60 seconds for at least n calls to sit at the gate at once.
  return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return waiting_ >= n; });
}

void FakeExtractor::OpenGate() {
  {
    std::lock_guard lock(mu_);
    // open_ is never reset, so once opened every later call passes straight through.
    open_ = true;
  }
  changed_.notify_all();
}

LogCapture::LogCapture() {
  // The pid plus a process-wide serial gives each capture its own file, even when several exist in
  // one process.
  static std::atomic<int> serial{0};
  path_ = base::TempDir() +
          base::Sprintf("/task-log-%d-%d.txt", static_cast<int>(::getpid()), serial.fetch_add(1));
  file_ = std::fopen(path_.c_str(), "w+");
  base::log::SetOutput(file_);
}

LogCapture::~LogCapture() {
  // The logger is handed nullptr before fclose, so it is not left holding the file while it
  // closes.
  base::log::SetOutput(nullptr);
  if (file_) std::fclose(file_);
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing inside a destructor.
  std::filesystem::remove(path_, ec);
}

std::string LogCapture::Text() const {
  return testing_support::ReadFile(path_);
}

int LogCapture::TaskRecords() const {
  // Every record starts with the date prefix "YYYY/MM/DD HH:MM:SS.uuuuuu ".
  std::string text = Text();
  int n = 0;
  // Each record follows its timestamp prefix and a space, so searching for " [task] " counts
  // records; pos moves one past each hit, so three failure records count 3.
  for (std::size_t pos = 0; (pos = text.find(" [task] ", pos)) != std::string::npos; ++pos) ++n;
  return n;
}

std::vector<std::string> WorkDirsIn(const std::string& dir) {
  std::vector<std::string> out;
  std::error_code ec;
  // With the error_code form an unreadable or missing folder gives an empty result instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(base::ToPath(dir), ec)) {
    std::string name = base::FromPath(entry.path().filename());
    // rfind at position 0 is a prefix test: only names that begin with "morvalen-" count.
    if (name.rfind("morvalen-", 0) == 0) out.push_back(name);
  }
  return out;
}

bool IsV4UUID(const std::string& id) {
  // Lowercase hex only, with version nibble 4 and a variant nibble of 8, 9, a or b.
  static const std::regex pattern(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  return std::regex_match(id, pattern);
}

}  // namespace task_testing

namespace task {

std::unique_ptr<Manager> ManagerTestPeer::NewWithoutWorkers(
    std::shared_ptr<config::Config> cfg, std::shared_ptr<sts::Client> stsCli,
    std::shared_ptr<Emitter> emit, std::shared_ptr<FrameExtractor> extractor) {
  // A null emitter becomes a nopEmitter, so the manager never holds a null one.
  if (!emit) emit = std::make_shared<nopEmitter>();
  return std::unique_ptr<Manager>(
      new Manager(std::move(cfg), std::move(stsCli), std::move(emit), std::move(extractor), 0));
}

std::size_t ManagerTestPeer::WorkerThreads(const Manager& m) {
  return m.threads_.size();
}

void ManagerTestPeer::Process(Manager& m, const std::string& id) {
  m.process(id);
}

bool ManagerTestPeer::ProcessNext(Manager& m) {
  // TryPop does not block: with an empty queue nothing runs and the result is false.
  std::optional<std::string> id = PopQueued(m);
  if (!id) return false;
  m.process(*id);
  return true;
}

std::optional<std::string> ManagerTestPeer::PopQueued(Manager& m) {
  return m.queue_.TryPop();
}

bool ManagerTestPeer::RunAfterRemoval(Manager& m, const std::string& id) {
  // The shared_ptr keeps the state alive after Remove erases it from the manager, reproducing a
  // worker that looked the task up just before the removal.
  std::shared_ptr<taskState> st = m.lookup(id);
  // An unknown ID or a refused removal returns false without running anything.
  if (!st || !m.Remove(id).ok()) return false;
  m.run(st);
  return true;
}

void ManagerTestPeer::UploadProgress(Manager& m, const std::string& id, std::int64_t consumed,
                                     std::int64_t total) {
  // The ID must exist, since the looked-up state is dereferenced without a check.
  m.uploadProgress(*m.lookup(id), consumed, total);
}

Task ManagerTestPeer::Update(Manager& m, const std::string& id,
                             const std::function<void(Task&)>& change) {
  std::shared_ptr<taskState> st = m.lookup(id);
  // As in UploadProgress, an unknown ID leaves st null and it is dereferenced.
  return st->update(change);
}

std::string ManagerTestPeer::ListRaw(Manager& m, const std::string& path) {
  Task t;
  // The ID ends in the list's current length as twelve digits, so the fourth task inserted gets
  // "00000000-0000-4000-8000-000000000003", which still has the shape IsV4UUID accepts.
  t.ID = "00000000-0000-4000-8000-" + std::string(12, '0');
  t.ID.replace(24, 12, base::Sprintf("%012zu", m.order_.size()));
  t.VideoName = nameWithoutExt(path);
  t.Status = StatusPending;
  t.Stage = "等待中";
  t.CreatedAt = t.UpdatedAt = std::chrono::system_clock::now();
  // The task goes into the map and the order but never into the queue and emits no event, so a
  // test must run it with Process.
  std::unique_lock lock(m.mu_);
  m.tasks_.emplace(t.ID, std::make_shared<taskState>(t, path));
  m.order_.push_back(t.ID);
  return t.ID;
}

}  // namespace task
