#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "config/config.h"
#include "sts/client.h"
#include "task/id_queue.h"
#include "task/task_state.h"
#include "task/types.h"

namespace task {

// Room in the queue of waiting task identifiers.
inline constexpr std::size_t kQueueCapacity = 256;

// The task manager: owns every task of the process, runs them on a fixed pool
// of worker threads and announces each change through its Emitter. Every
// public operation may be called from any thread, also from inside
// Emitter::Emit: no event is ever emitted while one of the manager's locks is
// held. Lock order: the list lock before a task's lock, never the reverse.
class Manager {
 public:
  ~Manager();
  Manager(const Manager&) = delete;
  Manager& operator=(const Manager&) = delete;

  // Makes a "pending" task for every path with a video extension (others are
  // skipped silently), lists and queues it; returns the new identifiers in
  // the order of the paths. A task that finds the queue full is listed as
  // "failed" with "队列已满".
  std::vector<std::string> Add(const std::vector<std::string>& paths);
  // Copies of all listed tasks, in the order they were added.
  std::vector<Task> List() const;
  // Queues a "failed" or "canceled" task again. Errors: "任务不存在",
  // "任务当前状态不可重试", "队列已满".
  base::Status Retry(const std::string& id);
  // Takes the task off the list and cancels its run. Error: "任务不存在".
  base::Status Remove(const std::string& id);
  // Removes every "done", "failed" and "canceled" task; returns how many.
  std::int64_t ClearCompleted();
  // Cancels every run, closes the queue and returns once every worker has
  // returned. Tasks still waiting in the queue stay "pending". Later calls
  // return at once; the destructor calls it too.
  void Stop();

 private:
  friend std::unique_ptr<Manager> NewManager(std::shared_ptr<config::Config> cfg,
                                             std::shared_ptr<sts::Client> stsCli,
                                             std::shared_ptr<Emitter> emit,
                                             std::shared_ptr<FrameExtractor> extractor);
  friend class ManagerTestPeer;

  Manager(std::shared_ptr<config::Config> cfg, std::shared_ptr<sts::Client> stsCli,
          std::shared_ptr<Emitter> emit, std::shared_ptr<FrameExtractor> extractor,
          std::int64_t workers);

  void startWorkers();
  void worker();
  // One run of a task, on the worker's thread; nothing when the task has
  // been removed while it waited.
  void process(const std::string& id);
  void run(const std::shared_ptr<taskState>& st);
  // Ends a run on err: "canceled" for a cancellation, else "failed" with msg.
  void fail(taskState& st, const std::string& msg, const base::Error& err);
  // One upload progress report: the truncated percentage and its stage text.
  // Runs on whichever thread the upload reports from.
  void uploadProgress(taskState& st, std::int64_t consumed, std::int64_t total);
  // Marks a task that got no place in the queue as failed and announces it.
  void failQueueFull(taskState& st);
  std::shared_ptr<taskState> lookup(const std::string& id) const;

  const std::shared_ptr<config::Config> cfg_;
  const std::shared_ptr<sts::Client> stsCli_;
  const std::shared_ptr<Emitter> emit_;
  const std::shared_ptr<FrameExtractor> extractor_;

  mutable std::shared_mutex mu_;  // guards tasks_ and order_
  std::map<std::string, std::shared_ptr<taskState>> tasks_;
  std::vector<std::string> order_;

  IdQueue queue_{kQueueCapacity};
  const std::int64_t workers_;
  std::vector<std::jthread> threads_;
  std::once_flag stopOnce_;

  // The root cancellation context of every run, and its cancel function.
  const std::pair<base::Context, base::Context::CancelFunc> root_;
};

// Builds the manager with its workers already running. The worker count is
// the settings' concurrency, read once here (2 when it is 0 or less). emit
// may be null: events then go nowhere. The caller owns the manager and keeps
// it alive until Stop has returned.
std::unique_ptr<Manager> NewManager(std::shared_ptr<config::Config> cfg,
                                    std::shared_ptr<sts::Client> stsCli,
                                    std::shared_ptr<Emitter> emit,
                                    std::shared_ptr<FrameExtractor> extractor);

}  // namespace task
