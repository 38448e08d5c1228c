#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace task {

// A bounded first-in-first-out queue of task identifiers. Inserting never
// waits (a busy pool must not block the window's threads); taking waits while
// the queue is empty. After Close the identifiers still inside can be taken,
// and then Pop reports the end.
class IdQueue {
 public:
  enum class PushResult { kPushed, kFull, kClosed };

  explicit IdQueue(std::size_t capacity) : capacity_(capacity) {}

  PushResult TryPush(std::string id);
  // The next identifier; none once the queue is closed and empty.
  std::optional<std::string> Pop();
  // The next identifier if one is waiting, without waiting for one.
  std::optional<std::string> TryPop();
  void Close();

 private:
  const std::size_t capacity_;
  std::mutex mu_;
  std::condition_variable notEmpty_;
  std::deque<std::string> items_;
  bool closed_ = false;
};

}  // namespace task
