#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <utility>

#include "base/context.h"
#include "task/types.h"

namespace task {

// The manager's private state of one task. Held by shared pointer so that a
// run can finish on its own copy after the task has been removed from the list.
struct taskState {
  taskState(Task task, std::string videoPath) : data(std::move(task)), path(std::move(videoPath)) {}

  // Guards data, cancel and removed.
  std::mutex mu;
  Task data;
  // The video's path exactly as it was added; never changes, read without lock.
  const std::string path;
  // Cancels the current or last run; empty until a worker first starts the task.
  base::Context::CancelFunc cancel;
  // Set when the task leaves the list by Remove, so that a run that looked
  // the task up just before still gets cancelled once it stores its cancel.
  bool removed = false;

  // A copy of the task, taken under its lock.
  Task snapshot() {
    std::lock_guard lock(mu);
    return data;
  }

  // Applies change under the lock, stamps UpdatedAt (also when nothing else
  // changed) and returns the copy that the caller then emits, lock released.
  template <typename Change>
  Task update(Change&& change) {
    std::lock_guard lock(mu);
    std::forward<Change>(change)(data);
    data.UpdatedAt = std::chrono::system_clock::now();
    return data;
  }
};

}  // namespace task
