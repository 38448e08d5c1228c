/*
 * Runs the task lifecycle. Add registers each task in tasks_ under mu_, keeps insertion order in
 * order_, emits events and pushes the id to a bounded queue. A pool of worker threads pops ids and
 * calls process for each, until the root context is cancelled or the queue is closed and drained.
 * Task state is held through shared taskState pointers, so a pointer obtained from lookup stays
 * valid after Remove or ClearCompleted drop the map entry. Stop cancels the root, closes the queue
 * and joins the threads, and does so only once.
 */
#include "task/manager.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <utility>

#include "base/log.h"
#include "task/task_id.h"
#include "task/video_paths.h"

namespace task {
namespace {

const char kStagePending[] = "等待中";
const char kErrNoTask[] = "任务不存在";
const char kErrNotRetryable[] = "任务当前状态不可重试";
const char kErrQueueFull[] = "队列已满";

bool isFinished(const Status& s) {
  return s == StatusDone || s == StatusFailed || s == StatusCanceled;
}

}  // namespace

std::unique_ptr<Manager> NewManager(std::shared_ptr<config::Config> cfg,
                                    std::shared_ptr<sts::Client> stsCli,
                                    std::shared_ptr<Emitter> emit,
                                    std::shared_ptr<FrameExtractor> extractor) {
  // A null emitter is replaced so every later Emit can go through emit_ without a check.
  if (!emit) emit = std::make_shared<nopEmitter>();
  std::int64_t workers = cfg->Snapshot().Concurrency;
  // Zero or negative concurrency in the config falls back to two workers.
  if (workers <= 0) workers = 2;
  std::unique_ptr<Manager> m(new Manager(std::move(cfg), std::move(stsCli), std::move(emit),
                                         std::move(extractor), workers));
  // Each thread captures this and runs worker(), so threads start only once the object is fully
  // built.
  m->startWorkers();
  return m;
}

Manager::Manager(std::shared_ptr<config::Config> cfg, std::shared_ptr<sts::Client> stsCli,
                 std::shared_ptr<Emitter> emit, std::shared_ptr<FrameExtractor> extractor,
                 std::int64_t workers)
    : cfg_(std::move(cfg)),
      stsCli_(std::move(stsCli)),
      emit_(std::move(emit)),
      extractor_(std::move(extractor)),
      workers_(workers),
      root_(base::Context::Background().WithCancel()) {}

Manager::~Manager() {
  Stop();
}

void Manager::startWorkers() {
  // The reservation is capped at 1024, so a huge configured count does not demand a huge
  // allocation up front; more threads can still be added past it.
  threads_.reserve(static_cast<std::size_t>(std::min<std::int64_t>(workers_, 1024)));
  for (std::int64_t i = 0; i < workers_; ++i) {
    try {
      threads_.emplace_back([this] { worker(); });
    } catch (const std::system_error& e) {
      // The system refused another thread: run with the ones already started
      // rather than take the process down.
      base::log::Printf("[task] started %zu of %lld workers: %s", threads_.size(),
                        static_cast<long long>(workers_), e.what());
      break;
    }
  }
}

void Manager::worker() {
  for (;;) {
    std::optional<std::string> id = queue_.Pop();
    if (!id) return;
    // After Stop cancels the root, a worker that still gets a leftover id returns instead of
    // running it, and that task stays pending.
    if (root_.first.Done()) return;
    process(*id);
  }
}

void Manager::Stop() {
  std::call_once(stopOnce_, [this] {
    // Cancelling before closing makes any worker that pops a leftover id return rather than
    // process it.
    root_.second();
    queue_.Close();
    for (auto& t : threads_) {
      // Joining waits for each running process call to return. Because of call_once, the
      // destructor's call after an explicit Stop does nothing.
      if (t.joinable()) t.join();
    }
  });
}

std::shared_ptr<taskState> Manager::lookup(const std::string& id) const {
  std::shared_lock lock(mu_);
  auto it = tasks_.find(id);
  if (it == tasks_.end()) return nullptr;
  return it->second;
}

void Manager::failQueueFull(taskState& st) {
  Task t = st.update([](Task& d) {
    d.Status = StatusFailed;
    d.Error = kErrQueueFull;
  });
  emit_->Emit("task:failed", t);
}

std::vector<std::string> Manager::Add(const std::vector<std::string>& paths) {
  std::vector<std::string> ids;
  ids.reserve(paths.size());
  for (const std::string& path : paths) {
    // Paths that do not look like videos are skipped without an event, so fewer ids than paths may
    // be returned.
    if (!looksLikeVideo(path)) continue;
    auto now = std::chrono::system_clock::now();
    Task t;
    t.ID = newTaskID();
    t.VideoName = nameWithoutExt(path);
    t.Status = StatusPending;
    t.Progress = 0;
    t.Stage = kStagePending;
    t.CreatedAt = now;
    t.UpdatedAt = now;
    auto st = std::make_shared<taskState>(t, path);
    {
      std::unique_lock lock(mu_);
      tasks_.emplace(t.ID, st);
      order_.push_back(t.ID);
    }
    emit_->Emit("task:created", st->snapshot());
    // The task is still created and its id returned. When the queue is full, the task is marked
    // failed with the queue-full message.
    if (queue_.TryPush(t.ID) == IdQueue::PushResult::kFull) failQueueFull(*st);
    // A closed queue means the manager has stopped: the task stays "pending",
    // like every task still waiting at shutdown.
    ids.push_back(t.ID);
  }
  return ids;
}

std::vector<Task> Manager::List() const {
  std::shared_lock lock(mu_);
  std::vector<Task> out;
  out.reserve(order_.size());
  for (const std::string& id : order_) {
    auto it = tasks_.find(id);
    if (it == tasks_.end()) continue;
    out.push_back(it->second->snapshot());
  }
  return out;
}

base::Status Manager::Retry(const std::string& id) {
  std::shared_ptr<taskState> st = lookup(id);
  if (!st) return base::Error(kErrNoTask);
  bool accepted = false;
  Task t = st->update([&accepted](Task& d) {
    // Only a failed or cancelled task is reset; for any other status the callback leaves the
    // record as it is and accepted stays false.
    if (d.Status != StatusFailed && d.Status != StatusCanceled) return;
    d.Status = StatusPending;
    d.Progress = 0;
    d.Error.clear();
    d.Stage = kStagePending;
    accepted = true;
  });
  if (!accepted) return base::Error(kErrNotRetryable);
  emit_->Emit("task:updated", t);
  // On a full queue the just-reset task is marked failed again, which is reported both by event
  // and by the returned error.
  if (queue_.TryPush(id) == IdQueue::PushResult::kFull) {
    failQueueFull(*st);
    return base::Error(kErrQueueFull);
  }
  return base::Status::Ok();
}

base::Status Manager::Remove(const std::string& id) {
  std::shared_ptr<taskState> st;
  {
    std::unique_lock lock(mu_);
    auto it = tasks_.find(id);
    if (it == tasks_.end()) return base::Error(kErrNoTask);
    // The entry leaves tasks_ and order_ under the exclusive lock, so List no longer sees it; st
    // keeps the state alive for the steps below.
    st = std::move(it->second);
    tasks_.erase(it);
    auto pos = std::find(order_.begin(), order_.end(), id);
    if (pos != order_.end()) order_.erase(pos);
  }
  base::Context::CancelFunc cancel;
  {
    std::lock_guard lock(st->mu);
    // The flag is set and the cancel function copied under the task's own mutex, so the call below
    // can run after that lock is released.
    st->removed = true;
    cancel = st->cancel;
  }
  // Cancelling runs the stop callbacks of the run's blocking calls (killing a
  // child, aborting a transfer); they are called with no lock held.
  if (cancel) cancel();
  emit_->Emit("task:removed", id);
  return base::Status::Ok();
}

std::int64_t Manager::ClearCompleted() {
  std::int64_t count = 0;
  {
    std::unique_lock lock(mu_);
    std::vector<std::string> kept;
    kept.reserve(order_.size());
    for (std::string& id : order_) {
      auto it = tasks_.find(id);
      if (it == tasks_.end()) continue;
      // Finished means done, failed or cancelled. Ids whose map entry is already gone are also
      // dropped from order_, but they are not counted.
      if (isFinished(it->second->snapshot().Status)) {
        tasks_.erase(it);
        ++count;
        continue;
      }
      kept.push_back(std::move(id));
    }
    order_ = std::move(kept);
  }
  // No event is sent when nothing was cleared.
  if (count > 0) emit_->Emit("task:cleared", count);
  return count;
}

}  // namespace task
