#pragma once

#include <cstdint>
#include <mutex>

#include "oss/progress.h"

namespace oss {

// Hands one transfer's events to a listener (which may be null) one at a
// time, and keeps the reported byte count from ever going back, even when a
// part is sent again or several parts report from their own threads.
class ProgressReporter {
 public:
  ProgressReporter(ProgressListener* listener, std::int64_t total)
      : listener_(listener), total_(total) {}

  void Started(std::int64_t consumed) { emit(ProgressEventType::kStarted, consumed, true); }
  void Data(std::int64_t consumed) { emit(ProgressEventType::kData, consumed, false); }
  void Completed() { emit(ProgressEventType::kCompleted, total_, true); }
  void Failed() { emit(ProgressEventType::kFailed, -1, true); }

 private:
  void emit(ProgressEventType type, std::int64_t consumed, bool always) {
    if (!listener_) return;
    std::lock_guard lock(mu_);
    if (consumed > last_) {
      last_ = consumed;
    } else if (!always) {
      return;
    }
    listener_->ProgressChanged(ProgressEvent{type, last_, total_});
  }

  ProgressListener* listener_;
  const std::int64_t total_;
  std::mutex mu_;
  std::int64_t last_ = 0;
};

}  // namespace oss
