#pragma once

// Test videos made with the system's FFmpeg, and the means to look at the
// frames the extractor writes: JPEG sizes and grey-level pixels.

#include <cstdint>
#include <string>
#include <vector>

namespace extract_testing {

// The system's ffmpeg, used to make and decode test material (never the
// extractor's own copy).
const char* SystemFFmpeg();

struct VideoSpec {
  std::string ext;                 // ".mp4", ".ts", ...
  std::vector<std::string> codec;  // encoder arguments
  int width = 320;
  int height = 180;
  double seconds = 2.5;
};

// The path of a video made from spec by FFmpeg's testsrc2 pattern at 25
// frames per second, whose picture changes clearly from one frame to the
// next. Made once per process and kept in a private folder.
std::string MakeVideo(const VideoSpec& spec);

// A fresh folder inside the process's private folder.
std::string NewFolder(const std::string& hint);

// Runs the system ffmpeg with args; fails the calling test when it fails.
void RunSystemFFmpeg(const std::vector<std::string>& args);

struct ImageSize {
  int width = 0;
  int height = 0;
  bool operator==(const ImageSize&) const = default;
};
// The size from a JPEG file's start-of-frame marker; 0x0 when none is found.
ImageSize JpegSize(const std::string& path);

// Grey-level frames of size w x h, one after the other.
using GrayFrames = std::vector<std::vector<std::uint8_t>>;

struct Decoded {
  double duration = 0;  // from FFmpeg's report on the video
  GrayFrames video;     // every frame of the video in order
  GrayFrames images;    // the image files in order
};
// Decodes a video and an image sequence ("dir/frame_%02d.jpg", numbered from
// 0) in one FFmpeg run, every picture scaled to w x h.
Decoded DecodeVideoAndImages(const std::string& video, const std::string& pattern, int w, int h);

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

}  // namespace extract_testing
