#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "base/context.h"
#include "base/result.h"

namespace task {

// A task's state, as text.
using Status = std::string;
inline const Status StatusPending = "pending";
inline const Status StatusExtracting = "extracting";
inline const Status StatusZipping = "zipping";
inline const Status StatusUploading = "uploading";
inline const Status StatusDone = "done";
inline const Status StatusFailed = "failed";
inline const Status StatusCanceled = "canceled";

// The public record of one video's task; always handed out as a copy.
struct Task {
  std::string ID;         // random v4 UUID, 36 lower-case characters
  std::string VideoName;  // file name without folder and extension; may be empty
  task::Status Status;
  std::int64_t Progress = 0;  // percent, 0 to 100
  std::string Stage;          // stage text shown in the list
  std::string Error;          // user message of the last failure, or empty
  std::chrono::system_clock::time_point CreatedAt;
  std::chrono::system_clock::time_point UpdatedAt;

  bool operator==(const Task&) const = default;
};

// One event payload: a Task copy ("task:created", "task:updated",
// "task:failed", "task:done"), a task identifier ("task:removed") or the
// number of cleared tasks ("task:cleared").
using Payload = std::variant<Task, std::string, std::int64_t>;

// The sink for task events. Emit may be called from any thread, never while
// the manager holds one of its locks, so it may call Manager::List.
class Emitter {
 public:
  virtual ~Emitter() = default;
  virtual void Emit(const std::string& event, const Payload& payload) = 0;
};

class nopEmitter final : public Emitter {
 public:
  void Emit(const std::string&, const Payload&) override {}
};

// A frame-sampling request.
struct ExtractOptions {
  std::string VideoPath;
  std::int64_t LongEdge = 0;    // long-edge limit in pixels
  std::int64_t JpgQuality = 0;  // 1 to 100
  std::int64_t FrameCount = 0;  // frames to sample
};

using ExtractProgressFn = std::function<void(std::int64_t, std::int64_t)>;

// The frame-sampling service: writes "frame_%02d.jpg" files into outputDir
// (which it creates). A cancelled ctx yields an error that wraps the
// cancellation.
class FrameExtractor {
 public:
  virtual ~FrameExtractor() = default;
  virtual base::Status Extract(const base::Context& ctx, const std::string& taskId,
                               const std::string& outputDir, const ExtractOptions& opts,
                               const ExtractProgressFn& progress) = 0;
};

}  // namespace task
