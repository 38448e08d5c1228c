#pragma once

#include <string>
#include <vector>

#include "base/context.h"
#include "base/process.h"
#include "base/result.h"

namespace extract {

// Makes a child start without a window: on Windows a hidden start-up window
// and CREATE_NO_WINDOW, so the console program opens no console; elsewhere
// there is nothing to hide.
void setHideWindow(base::Command& cmd);

// The video's duration in seconds, read from FFmpeg's report on the input.
// Fails with "视频时长无效: <last 5 lines of the report>" when the report
// holds no usable duration, or with the context's error when cancelled.
base::Result<double> probeDuration(const base::Context& ctx, const std::string& ffmpegPath,
                                   const std::string& videoPath);

// Runs FFmpeg with args to its end. A failed run reports the last 5 lines of
// FFmpeg's standard error, or the run's own error when it wrote none; a
// cancelled run reports the context's error.
base::Status runFFmpeg(const base::Context& ctx, const std::string& ffmpegPath,
                       const std::vector<std::string>& args);

}  // namespace extract
