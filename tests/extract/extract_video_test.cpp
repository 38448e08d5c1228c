// Real videos of every accepted container that Debian's FFmpeg can write,
// sampled by the extractor with the FFmpeg it installs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/paths.h"
#include "extract/ffmpeg_extractor.h"
#include "extract/sample_args.h"
#include "video_fixtures.h"

namespace {

using namespace extract_testing;

// Frames per second of the source videos, used to turn a sample time in seconds into a source
// frame index and a length in seconds into a frame count.
constexpr int kSourceFps = 25;

// One container run: MakeVideo writes video, longEdge goes into the options, and every written
// frame must be exactly expected in size, e.g. 180x320 with long edge 100 gives 56x100, since
// 180*100/320 is 56.25.
struct SampleCase {
  const char* name;
  VideoSpec video;
  std::int64_t longEdge;
  ImageSize expected;
};

// Keyframe every 25 frames, shared by the H.264 cases.
const std::vector<std::string> kH264 = {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-g", "25"};

// One case per container, then sizing cases: portrait, no enlarging past the source, zero long
// edge, 4:3, and a clip too short to trim.
std::vector<SampleCase> Cases() {
  return {
      {"mp4_h264", {".mp4", kH264}, 160, {160, 90}},
      {"mov_prores", {".mov", {"-c:v", "prores_ks"}}, 160, {160, 90}},
      {"m4v_mpeg4", {".m4v", {"-f", "mp4", "-c:v", "mpeg4", "-q:v", "3"}}, 160, {160, 90}},
      {"mkv_hevc",
       {".mkv", {"-c:v", "libx265", "-x265-params", "log-level=error", "-pix_fmt", "yuv420p"}},
       160,
       {160, 90}},
      {"webm_vp9",
       {".webm", {"-c:v", "libvpx-vp9", "-deadline", "realtime", "-cpu-used", "8", "-b:v", "1M"}},
       160,
       {160, 90}},
      {"avi_mpeg4", {".avi", {"-c:v", "mpeg4", "-q:v", "3"}}, 160, {160, 90}},
      {"flv_flv1", {".flv", {"-c:v", "flv1", "-q:v", "3"}}, 160, {160, 90}},
      {"ts_h264", {".ts", kH264}, 160, {160, 90}},
      {"mpeg_mpeg2", {".mpeg", {"-c:v", "mpeg2video", "-q:v", "3"}}, 160, {160, 90}},
      {"mpg_mpeg1", {".mpg", {"-c:v", "mpeg1video", "-q:v", "3"}}, 160, {160, 90}},
      {"wmv_wmv2", {".wmv", {"-c:v", "wmv2", "-q:v", "3"}}, 160, {160, 90}},
      {"asf_wmv1", {".asf", {"-c:v", "wmv1", "-q:v", "3"}}, 160, {160, 90}},
      {"portrait_mp4", {".mp4", kH264, 180, 320}, 160, {90, 160}},
      {"portrait_ts", {".ts", kH264, 180, 320}, 100, {56, 100}},
      {"small_is_not_enlarged", {".mkv", kH264}, 1280, {320, 180}},
      {"no_long_edge_keeps_size", {".mp4", kH264}, 0, {320, 180}},
      {"four_by_three", {".avi", {"-c:v", "mjpeg", "-q:v", "3"}, 320, 240}, 100, {100, 75}},
      {"short_untrimmed", {".mp4", kH264, 320, 180, 1.12}, 160, {160, 90}},
  };
}

class ExtractVideo : public ::testing::TestWithParam<SampleCase> {};

// Two-digit zero-padded names, e.g. 7 gives frame_07.jpg, matching the pattern passed to
// DecodeVideoAndImages.
std::string FramePath(const std::string& dir, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%02d.jpg", i);
  return dir + "/" + name;
}

TEST_P(ExtractVideo, WritesFramesTakenAtTheirSampleTimes) {
  const SampleCase& c = GetParam();
  const std::string video = MakeVideo(c.video);
  // Neither level of this folder exists yet, so Extract has to make both.
  const std::string out = NewFolder("frames") + "/nested/frames";

  auto extractor = extract::newFFmpegExtractor();
  task::ExtractOptions opts{video, c.longEdge, 90, 24};
  base::Status st = extractor->Extract(base::Context::Background(), "task-id", out, opts, nullptr);
  ASSERT_TRUE(st) << st.error().Text();

  // 24 frames numbered 00 to 23, each within the long edge.
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(std::filesystem::is_regular_file(FramePath(out, i)));
    ImageSize size = JpegSize(FramePath(out, i));
    EXPECT_EQ(size.width, c.expected.width);
    EXPECT_EQ(size.height, c.expected.height);
  }
  // Exactly 24 frames: nothing is written past frame_23.
  EXPECT_FALSE(std::filesystem::exists(FramePath(out, 24)));

  // Each frame is the source frame at start + k / rate (within one source
  // frame either way), which this pattern tells apart from its neighbours.
  const int w = c.expected.width, h = c.expected.height;
  Decoded decoded = DecodeVideoAndImages(video, out + "/frame_%02d.jpg", w, h);
  const double duration = decoded.duration;
  ASSERT_GT(duration, 0);
  // Clips of at least 1.2 s lose half a second at each end. For 2.5 s, start is 0.5 and rate 24 /
  // 1.5 = 16, so k = 4 is at 0.75 s, source frame 18.75. The 1.12 s case stays untrimmed: start 0,
  // rate about 21.4.
  const bool trimmed = duration - 1.0 >= 0.2;
  const double start = trimmed ? 0.5 : 0.0;
  const double rate = 24.0 / (trimmed ? duration - 1.0 : duration);
  const GrayFrames& source = decoded.video;
  const GrayFrames& sampled = decoded.images;
  ASSERT_EQ(sampled.size(), 24u);
  // The decoded source may come up one frame short of seconds times the frame rate.
  ASSERT_GE(source.size(), static_cast<std::size_t>(c.video.seconds * kSourceFps) - 1);
  for (int k = 0; k < 24; ++k) {
    const double at = (start + k / rate) * kSourceFps;
    // For at = 18.75 the window is frames 17 to 20, clamped to the decoded range.
    const int lo = std::max(0, static_cast<int>(std::floor(at)) - 1);
    const int hi =
        std::min(static_cast<int>(source.size()) - 1, static_cast<int>(std::ceil(at)) + 1);
    double best = 0;
    for (int i = lo; i <= hi; ++i) best = std::max(best, Psnr(sampled[k], source[i]));
    // Above 30 dB against the closest frame in the window counts as the same picture.
    EXPECT_GT(best, 30.0) << "frame " << k << " expected near source frame " << at;
  }
}

// Each instance is named after its case, e.g. Containers/ExtractVideo.mp4_h264.
INSTANTIATE_TEST_SUITE_P(Containers, ExtractVideo, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// All-zero options fall back to defaults: 24 frames appear, frame_23 but no frame_24.
TEST(ExtractVideoOptions, DefaultsApplyToZeroFrameCountAndQuality) {
  const std::string video = MakeVideo({".mp4", kH264});
  const std::string out = NewFolder("frames");
  auto extractor = extract::newFFmpegExtractor();
  base::Status st =
      extractor->Extract(base::Context::Background(), "", out, {video, 0, 0, 0}, nullptr);
  ASSERT_TRUE(st) << st.error().Text();
  EXPECT_TRUE(std::filesystem::exists(FramePath(out, 23)));
  EXPECT_FALSE(std::filesystem::exists(FramePath(out, 24)));
}

TEST(ExtractVideoOptions, FewerFramesAndAFolderWithAPercentSign) {
  const std::string video = MakeVideo({".mp4", kH264});
  // A folder name holding "%d" and non-ASCII text must come out as written, not be read as a
  // frame-number pattern.
  const std::string out = NewFolder("frames") + "/100%d 视频";
  auto extractor = extract::newFFmpegExtractor();
  base::Status st =
      extractor->Extract(base::Context::Background(), "", out, {video, 64, 50, 6}, nullptr);
  ASSERT_TRUE(st) << st.error().Text();
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(base::ToPath(out))) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"frame_00.jpg", "frame_01.jpg", "frame_02.jpg",
                                             "frame_03.jpg", "frame_04.jpg", "frame_05.jpg"}));
  // Long edge 64 on a 320x180 source gives 64x36.
  EXPECT_EQ(JpegSize(out + "/frame_00.jpg"), (ImageSize{64, 36}));
}

}  // namespace
