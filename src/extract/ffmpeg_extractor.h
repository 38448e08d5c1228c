#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "base/error.h"
#include "base/result.h"
#include "task/types.h"

namespace extract {

// The program's FrameExtractor: samples frames with the FFmpeg executable it
// carries. Holds only the executable's path, so any number of extractions may
// run on one extractor at once.
class ffmpegExtractor final : public task::FrameExtractor {
 public:
  // Writes up to opts.FrameCount (24 when 0 or less) frames spread evenly
  // over the video into outputDir as "frame_00.jpg", "frame_01.jpg", ...
  // taskId and progress are not used.
  base::Status Extract(const base::Context& ctx, const std::string& taskId,
                       const std::string& outputDir, const task::ExtractOptions& opts,
                       const task::ExtractProgressFn& progress) override;

  // The installed executable's path; the first call asks resolveFFmpegPath,
  // later calls return the same answer.
  base::Result<std::string> path();

 private:
  std::once_flag once;
  std::string cached;
  std::optional<base::Error> err;
};

std::unique_ptr<ffmpegExtractor> newFFmpegExtractor();

}  // namespace extract
