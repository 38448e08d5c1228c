/*
 * Implements the bounded identifier queue. TryPush adds under the mutex and wakes one waiting Pop.
 * Pop sleeps on the condition until an item arrives or Close is called. Close wakes every sleeper.
 */
#include "task/id_queue.h"

#include <utility>

namespace task {

IdQueue::PushResult IdQueue::TryPush(std::string id) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return PushResult::kClosed;
    if (items_.size() >= capacity_) return PushResult::kFull;
    items_.push_back(std::move(id));
  }
  notEmpty_.notify_one();
  return PushResult::kPushed;
}

std::optional<std::string> IdQueue::Pop() {
  std::unique_lock lock(mu_);
  notEmpty_.wait(lock, [this] { return closed_ || !items_.empty(); });
  // Reached only after Close with nothing left, so identifiers pushed before Close are still taken
  // first.
  if (items_.empty()) return std::nullopt;
  std::string id = std::move(items_.front());
  items_.pop_front();
  return id;
}

std::optional<std::string> IdQueue::TryPop() {
  std::lock_guard lock(mu_);
  if (items_.empty()) return std::nullopt;
  std::string id = std::move(items_.front());
  items_.pop_front();
  return id;
}

void IdQueue::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  notEmpty_.notify_all();
}

}  // namespace task
