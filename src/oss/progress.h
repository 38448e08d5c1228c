#pragma once

#include <cstdint>

namespace oss {

enum class ProgressEventType { kStarted, kData, kCompleted, kFailed };

// One report of a transfer's progress. consumedBytes counts the bytes of the
// file sent so far (cumulative, never decreasing within one transfer);
// totalBytes is the file's size.
struct ProgressEvent {
  ProgressEventType type = ProgressEventType::kStarted;
  std::int64_t consumedBytes = 0;
  std::int64_t totalBytes = 0;
};

// Receives the progress of one transfer. Called while the transfer call runs,
// from the calling thread or from a sending thread, one call at a time, and
// never after the transfer call has returned.
class ProgressListener {
 public:
  virtual ~ProgressListener() = default;
  virtual void ProgressChanged(const ProgressEvent& event) = 0;
};

}  // namespace oss
