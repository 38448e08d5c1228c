#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace extract {

// FFmpeg's scale filter fitting a frame inside a square of longEdge pixels
// without ever enlarging it; empty for a longEdge of 0 or less (no scaling).
std::string buildScaleFilter(std::int64_t longEdge);

// A JPEG quality of 1 to 100 (0 or less meaning 90) on FFmpeg's -q:v scale,
// where 2 is best and 31 worst.
int mapJpegQuality(std::int64_t quality);

// The last n lines of s, trailing line breaks dropped.
std::string lastStderrLines(const std::string& s, int n);

// The duration in seconds of FFmpeg's report on an input (the first
// "Duration: H:M:S.frac"); none when the report gives no usable time.
std::optional<double> parseDuration(const std::string& report);

// The arguments (after the executable's path) of the run that writes
// frameCount frames spread evenly over a video of the given duration into
// outputDir as "frame_%02d.jpg": half a second is left out at each end when
// at least 0.2 s remain, and the start is given after the input so the
// frames are decoded at their true times.
std::vector<std::string> buildSampleArgs(const std::string& videoPath, const std::string& outputDir,
                                         double duration, std::int64_t frameCount,
                                         std::int64_t longEdge, std::int64_t jpgQuality);

}  // namespace extract
