#pragma once

#include <cstdint>

#include "oss/progress.h"
#include "uploader/upload.h"

namespace uploader {

// Turns the OSS client's progress events of one upload into ProgressFn
// calls: data as (bytes sent so far, file size), completed as (file size,
// file size), started and failed not at all.
class progressListener : public oss::ProgressListener {
 public:
  progressListener(ProgressFn fn, std::int64_t total) : fn(std::move(fn)), total(total) {}

  void ProgressChanged(const oss::ProgressEvent& event) override;

  ProgressFn fn;
  std::int64_t total = 0;
};

}  // namespace uploader
