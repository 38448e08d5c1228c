// Frame extraction on Windows with the FFmpeg the program installs, on a
// video whose path holds Chinese characters and spaces.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/paths.h"
#include "base/process.h"
#include "child.h"
#include "extract/ffmpeg_extractor.h"
#include "extract/ffmpeg_install.h"
#include "extract/ffmpeg_run.h"
#include "extract/video_fixtures.h"
#include "support/temp_env.h"
#include "task/classify.h"

namespace {

namespace fs = std::filesystem;
using namespace extract_testing;

const std::string kMissing = "视频文件已被移动或删除，请重新选择";

std::string FramePath(const std::string& dir, int i) {
  char name[32];
  std::snprintf(name, sizeof name, "frame_%02d.jpg", i);
  return dir + "\\" + name;
}

TEST(WindowsExtract, ChineseFolderAndNameWithSpacesYields24Frames) {
  const std::string dir = NewFolder("视频 素材");
  const std::string video = dir + "\\假期 片段 01.mp4";
  RunSystemFFmpeg({"-v", "error", "-y", "-f", "lavfi", "-i",
                   "testsrc2=size=320x180:rate=25:duration=2.5", "-c:v", "mpeg4", "-q:v", "3",
                   video});
  ASSERT_TRUE(fs::is_regular_file(base::ToPath(video)));

  const std::string out = dir + "\\帧 输出\\frames";
  auto extractor = extract::newFFmpegExtractor();
  base::Status st =
      extractor->Extract(base::Context::Background(), "id", out, {video, 160, 90, 24}, nullptr);
  ASSERT_TRUE(st) << st.error().Text();

  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(fs::is_regular_file(base::ToPath(FramePath(out, i))));
    EXPECT_EQ(JpegSize(FramePath(out, i)), (ImageSize{160, 90}));
  }
  EXPECT_FALSE(fs::exists(base::ToPath(FramePath(out, 24))));
  // The program's FFmpeg was installed under its ".exe" name.
  const std::string ffmpeg = extractor->path().value();
  EXPECT_EQ(base::FromPath(base::ToPath(ffmpeg).extension()), ".exe");
  EXPECT_EQ(ffmpeg.rfind(*base::UserCacheDir() + "\\morvalen\\bin\\ffmpeg-", 0), 0u) << ffmpeg;
}

TEST(WindowsExtract, MissingFileTextsEndOnTheMissingFileRow) {
  const std::string dir = NewFolder("缺失 文件");
  const std::string gone = dir + "\\不在 这里\\视频.mp4";
  const std::string ffmpeg = extract::resolveFFmpegPath().value();
  const base::Context bg = base::Context::Background();
  auto extractor = extract::newFFmpegExtractor();

  struct Case {
    const char* name;
    base::Status status;
    std::string text;  // the whole text, or empty to check the ending only
    const char* ending;
  } cases[] = {
      {"empty path", extractor->Extract(bg, "id", dir + "\\f", {"", 0, 0, 0}, nullptr),
       "找不到视频文件", ""},
      {"missing file", extractor->Extract(bg, "id", dir + "\\f", {gone, 0, 0, 0}, nullptr),
       "找不到视频文件: " + gone, ""},
      // The file went away after the extractor looked: FFmpeg's own words.
      {"probe of a missing file",
       [&]() -> base::Status {
         base::Result<double> d = extract::probeDuration(bg, ffmpeg, gone);
         if (d) return {};
         return d.error();
       }(),
       "", "No such file or directory"},
      {"sampling run on a missing file",
       extract::runFFmpeg(bg, ffmpeg, {"-hide_banner", "-i", gone, "-f", "null", "-"}), "",
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.status);
    const std::string& text = c.status.error().Text();
    if (!c.text.empty()) {
      EXPECT_EQ(text, c.text);
    }
    const std::string ending = c.ending;
    EXPECT_TRUE(text.size() >= ending.size() &&
                text.compare(text.size() - ending.size(), ending.size(), ending) == 0)
        << text;
    EXPECT_FALSE(base::IsCanceled(c.status.error()));
    EXPECT_EQ(task::classifyExtractErr(c.status.err()), kMissing) << text;
  }
  EXPECT_FALSE(fs::exists(base::ToPath(dir + "\\f")));
}

TEST(WindowsExtract, FFmpegChildrenStartHiddenWithoutAConsoleWindow) {
  base::Command cmd{windows_testing::ChildPath(), {"startup"}};
  extract::setHideWindow(cmd);
  auto r = base::RunProcess(base::Context::Background(), cmd);
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_NE(r->stderrText.find("showwindow-flag=1\n"), std::string::npos) << r->stderrText;
  EXPECT_NE(r->stderrText.find("showwindow=0\n"), std::string::npos) << r->stderrText;
  EXPECT_NE(r->stderrText.find("console-window=0\n"), std::string::npos) << r->stderrText;
  // A console of its own without a window (CREATE_NO_WINDOW): the child is
  // the one process attached to it. Without that flag it would share this
  // program's console, get a console window of its own, or (under Wine,
  // started from no console) have none at all.
  EXPECT_NE(r->stderrText.find("console-processes=1\n"), std::string::npos) << r->stderrText;
  EXPECT_NE(r->stderrText.find("stdin-empty=1\n"), std::string::npos) << r->stderrText;
}

TEST(WindowsExtract, CancellationKillsFFmpegAtOnce) {
  // A source without end: only the cancellation stops this run.
  const std::string out = NewFolder("取消") + "\\null";
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  const std::string ffmpeg = extract::resolveFFmpegPath().value();
  base::Status st = base::Error("not run");
  // Joined on every way out of the test.
  std::jthread runner([&, ctx = ctx] {
    st = extract::runFFmpeg(ctx, ffmpeg,
                            {"-hide_banner", "-nostdin", "-re", "-f", "lavfi", "-i",
                             "testsrc2=size=64x64:rate=25", "-f", "null", "-"});
  });
  // Give FFmpeg time to be well under way; the result does not depend on it.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  cancel();
  runner.join();
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::IsCanceled(st.error())) << st.error().Text();
  EXPECT_EQ(st.error(), base::Canceled());
}

}  // namespace
