/*
 * Forwards the OSS client's progress events to the stored ProgressFn, reporting completion as the
 * full file size.
 */
#include "uploader/progress_listener.h"

namespace uploader {

void progressListener::ProgressChanged(const oss::ProgressEvent& event) {
  // Without a callback, every event is dropped.
  if (!fn) return;
  switch (event.type) {
    case oss::ProgressEventType::kData:
      fn(event.consumedBytes, total);
      break;
    case oss::ProgressEventType::kCompleted:
      fn(total, total);
      break;
    case oss::ProgressEventType::kStarted:
    case oss::ProgressEventType::kFailed:
      break;
  }
}

}  // namespace uploader
