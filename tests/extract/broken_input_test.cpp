// Broken inputs end on the user message that the task pipeline intends.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>

#include "base/context.h"
#include "extract/ffmpeg_extractor.h"
#include "support/temp_env.h"
#include "task/classify.h"
#include "video_fixtures.h"

namespace {

using namespace extract_testing;

const std::string kMissing = "视频文件已被移动或删除，请重新选择";
const std::string kCorrupt = "视频文件已损坏或不是有效的视频";
const std::string kNoDuration = "无法读取视频时长（可能编码不被支持）";
const std::string kFailed = "预处理失败";
const std::string kNoPermission = "无权限读取视频文件";

std::string RandomBytes(std::size_t n) {
  std::mt19937 gen(20240611);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(gen() & 0xff);
  return s;
}

struct BrokenCase {
  const char* name;
  // Makes the input inside dir and returns its path.
  std::string (*make)(const std::string& dir);
  const char* needle;  // a text the raw error must hold
  const std::string* message;
};

std::string Missing(const std::string& dir) {
  return dir + "/gone/视频.mp4";
}
std::string Empty(const std::string& dir) {
  testing_support::WriteFile(dir + "/empty.mp4", "");
  return dir + "/empty.mp4";
}
std::string Random(const std::string& dir) {
  testing_support::WriteFile(dir + "/noise.mp4", RandomBytes(64 * 1024));
  return dir + "/noise.mp4";
}
std::string RandomMkv(const std::string& dir) {
  testing_support::WriteFile(dir + "/noise.mkv", RandomBytes(64 * 1024));
  return dir + "/noise.mkv";
}
std::string Text(const std::string& dir) {
  testing_support::WriteFile(dir + "/notes.mp4", "这不是视频。\nJust some notes, not a video.\n");
  return dir + "/notes.mp4";
}
std::string CutBeforeIndex(const std::string& dir) {
  // FFmpeg's MP4 muxer writes the index (moov) after the media data.
  std::string whole = testing_support::ReadFile(
      MakeVideo({".mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 320, 180, 2.5}));
  EXPECT_NE(whole.find("moov"), std::string::npos);
  testing_support::WriteFile(dir + "/cut.mp4", whole.substr(0, whole.find("moov") / 2));
  return dir + "/cut.mp4";
}
std::string Folder(const std::string& dir) {
  std::filesystem::create_directories(dir + "/a folder.mp4");
  return dir + "/a folder.mp4";
}

class BrokenInput : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenInput, EndsOnItsIntendedMessage) {
  const BrokenCase& c = GetParam();
  const std::string dir = NewFolder("broken");
  const std::string video = c.make(dir);
  auto extractor = extract::newFFmpegExtractor();
  base::Status st = extractor->Extract(base::Context::Background(), "id", dir + "/frames",
                                       {video, 1280, 90, 24}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_FALSE(base::IsCanceled(st.error()));
  EXPECT_NE(st.error().Text().find(c.needle), std::string::npos) << st.error().Text();
  EXPECT_EQ(task::classifyExtractErr(st.err()), *c.message) << st.error().Text();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BrokenInput,
    ::testing::Values(BrokenCase{"missing_file", Missing, "找不到视频文件: ", &kMissing},
                      BrokenCase{"empty_file", Empty, "Invalid data found", &kCorrupt},
                      BrokenCase{"random_bytes", Random, "Invalid data found", &kCorrupt},
                      BrokenCase{"random_bytes_mkv", RandomMkv, "Invalid data found", &kCorrupt},
                      BrokenCase{"text_named_mp4", Text, "Invalid data found", &kCorrupt},
                      BrokenCase{"mp4_cut_before_index", CutBeforeIndex, "moov atom not found",
                                 &kCorrupt},
#ifdef _WIN32
                      // Windows refuses to open a folder as a file, and FFmpeg
                      // reports that as a permission error.
                      BrokenCase{"folder_named_mp4", Folder, "Permission denied", &kNoPermission}),
#else
                      BrokenCase{"folder_named_mp4", Folder, "视频时长无效: ", &kFailed}),
#endif
    [](const auto& info) { return std::string(info.param.name); });

TEST(BrokenInputText, ExactTextsOfTheExtractorsOwnChecks) {
  auto extractor = extract::newFFmpegExtractor();
  const std::string dir = NewFolder("texts");
  base::Status empty =
      extractor->Extract(base::Context::Background(), "id", dir + "/f", {"", 0, 0, 0}, nullptr);
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().Text(), "找不到视频文件");

  base::Status missing = extractor->Extract(base::Context::Background(), "id", dir + "/f",
                                            {dir + "/no.mp4", 0, 0, 0}, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Text(), "找不到视频文件: " + dir + "/no.mp4");
  // Neither made the frames folder: the video is checked first.
  EXPECT_FALSE(std::filesystem::exists(dir + "/f"));
}

TEST(BrokenInputText, FramesFolderThatCannotBeMade) {
  const std::string dir = NewFolder("nofolder");
  testing_support::WriteFile(dir + "/blocker", "a file where a folder should be");
  const std::string video = MakeVideo({".mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}});
  auto extractor = extract::newFFmpegExtractor();
  base::Status st = extractor->Extract(base::Context::Background(), "id", dir + "/blocker/frames",
                                       {video, 0, 0, 0}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text().rfind("创建帧目录失败: ", 0), 0u) << st.error().Text();
  EXPECT_EQ(task::classifyExtractErr(st.err()), kFailed);
}

TEST(BrokenInputText, ReportWithoutUsableDurationQuotesItsLastLines) {
  // A raw H.264 stream has no container to tell its length: "Duration: N/A".
  const std::string dir = NewFolder("na");
  const std::string raw = dir + "/clip.mp4";
  RunSystemFFmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x64:duration=1",
                   "-c:v", "libx264", "-f", "h264", raw});
  auto extractor = extract::newFFmpegExtractor();
  base::Status st =
      extractor->Extract(base::Context::Background(), "id", dir + "/f", {raw, 0, 0, 0}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text().rfind("视频时长无效: ", 0), 0u) << st.error().Text();
  EXPECT_NE(st.error().Text().find("Duration: N/A"), std::string::npos) << st.error().Text();
  // Only the last five lines of the report are quoted.
  EXPECT_LE(std::count(st.error().Text().begin(), st.error().Text().end(), '\n'), 4);
  EXPECT_EQ(task::classifyExtractErr(st.err()), kNoDuration);
}

TEST(BrokenInputText, ZeroDurationFailsWithTheBareTextAndSamplesNothing) {
  // One frame at 1000 frames per second: FFmpeg reports "Duration: 00:00:00.00".
  const std::string dir = NewFolder("zero");
  const std::string video = dir + "/one.mp4";
  RunSystemFFmpeg({"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=64x64:rate=1000",
                   "-frames:v", "1", "-c:v", "libx264", "-pix_fmt", "yuv420p", video});
  auto extractor = extract::newFFmpegExtractor();
  base::Status st = extractor->Extract(base::Context::Background(), "id", dir + "/frames",
                                       {video, 0, 0, 0}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), "视频时长无效");
  EXPECT_EQ(task::classifyExtractErr(st.err()), kFailed);
  EXPECT_TRUE(std::filesystem::is_empty(dir + "/frames"));
}

}  // namespace
