#include "video_fixtures.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "base/paths.h"
#include "base/process.h"
#include "extract/sample_args.h"
#include "support/temp_env.h"

namespace extract_testing {
namespace {

testing_support::TempDir& Root() {
  static testing_support::TempDir* root = new testing_support::TempDir();
  return *root;
}

std::vector<std::uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(base::ToPath(path), std::ios::binary);
  return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)),
                                   std::istreambuf_iterator<char>());
}

GrayFrames SplitFrames(const std::vector<std::uint8_t>& raw, int w, int h) {
  GrayFrames frames;
  const std::size_t size = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  for (std::size_t off = 0; off + size <= raw.size(); off += size) {
    frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(off),
                        raw.begin() + static_cast<std::ptrdiff_t>(off + size));
  }
  return frames;
}

}  // namespace

const char* SystemFFmpeg() {
  return BRISQUEL_TEST_FFMPEG;
}

std::string NewFolder(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string dir = Root().Join(hint + "-" + std::to_string(counter++));
  std::filesystem::create_directories(base::ToPath(dir));
  return dir;
}

void RunSystemFFmpeg(const std::vector<std::string>& args) {
  auto r = base::RunProcess(base::Context::Background(), {SystemFFmpeg(), args});
  ASSERT_TRUE(r) << r.error().Text();
  ASSERT_EQ(r->exitCode, 0) << r->stderrText;
}

std::string MakeVideo(const VideoSpec& spec) {
  static std::mutex mu;
  static std::map<std::string, std::string> made;
  std::string key = spec.ext + "|" + std::to_string(spec.width) + "x" +
                    std::to_string(spec.height) + "|" + std::to_string(spec.seconds);
  for (const auto& a : spec.codec) key += "|" + a;
  std::lock_guard<std::mutex> lock(mu);
  if (auto it = made.find(key); it != made.end()) return it->second;

  const std::string path = NewFolder("video") + "/clip" + spec.ext;
  char source[128];
  std::snprintf(source, sizeof source, "testsrc2=size=%dx%d:rate=25:duration=%g", spec.width,
                spec.height, spec.seconds);
  // One thread each: tests run side by side, and these clips are tiny.
  std::vector<std::string> args = {"-v",    "error", "-y",   "-threads", "1", "-f",
                                   "lavfi", "-i",    source, "-threads", "1"};
  args.insert(args.end(), spec.codec.begin(), spec.codec.end());
  args.push_back(path);
  RunSystemFFmpeg(args);
  made[key] = path;
  return path;
}

ImageSize JpegSize(const std::string& path) {
  std::vector<std::uint8_t> b = ReadBytes(path);
  if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return {};
  std::size_t i = 2;
  while (i + 9 < b.size()) {
    if (b[i] != 0xFF) return {};
    std::uint8_t marker = b[i + 1];
    std::size_t len = (static_cast<std::size_t>(b[i + 2]) << 8) | b[i + 3];
    // SOF0 to SOF15, except DHT (C4), JPG (C8) and DAC (CC).
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      return {(b[i + 7] << 8) | b[i + 8], (b[i + 5] << 8) | b[i + 6]};
    }
    i += 2 + len;
  }
  return {};
}

// Every frame as it is, none doubled or dropped. The Windows tests run
// FFmpeg 4.1, which knows this option by its older name.
#ifdef _WIN32
constexpr const char* kPassthrough = "-vsync";
#else
constexpr const char* kPassthrough = "-fps_mode";
#endif

Decoded DecodeVideoAndImages(const std::string& video, const std::string& pattern, int w, int h) {
  const std::string dir = NewFolder("raw");
  const std::string scale = "scale=" + std::to_string(w) + ":" + std::to_string(h);
  auto r = base::RunProcess(base::Context::Background(), {SystemFFmpeg(),
                                                          {"-hide_banner",
                                                           "-y",
                                                           "-i",
                                                           video,
                                                           "-start_number",
                                                           "0",
                                                           "-i",
                                                           pattern,
                                                           "-map",
                                                           "0:v",
                                                           "-vf",
                                                           scale,
                                                           kPassthrough,
                                                           "passthrough",
                                                           "-f",
                                                           "rawvideo",
                                                           "-pix_fmt",
                                                           "gray",
                                                           dir + "/video.gray",
                                                           "-map",
                                                           "1:v",
                                                           "-vf",
                                                           scale,
                                                           "-f",
                                                           "rawvideo",
                                                           "-pix_fmt",
                                                           "gray",
                                                           dir + "/images.gray"}});
  Decoded out;
  EXPECT_TRUE(r) << r.error().Text();
  if (!r) return out;
  EXPECT_EQ(r->exitCode, 0) << r->stderrText;
  out.duration = extract::parseDuration(r->stderrText).value_or(0);
  out.video = SplitFrames(ReadBytes(dir + "/video.gray"), w, h);
  out.images = SplitFrames(ReadBytes(dir + "/images.gray"), w, h);
  return out;
}

double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
  if (a.size() != b.size() || a.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    double d = static_cast<double>(a[i]) - static_cast<double>(b[i]);
    sum += d * d;
  }
  double mse = sum / static_cast<double>(a.size());
  if (mse == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace extract_testing
