// When the per-user cache folder cannot be named, the installation of FFmpeg
// fails on the first extraction, and that failure is the answer for the rest
// of the process: every later extraction gets the same error and nothing is
// tried again, even once the folder could be named.
//
// The installation's once-guard is process-wide, so this is the only test in
// its executable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/context.h"
#include "extract/ffmpeg_extractor.h"
#include "extract/ffmpeg_install.h"
#include "support/temp_env.h"
#include "task/classify.h"

namespace {

namespace fs = std::filesystem;

bool EmptyFolder(const std::string& path) {
  return fs::is_directory(path) && fs::is_empty(path);
}

TEST(FFmpegInstallFailure, EveryExtractionOfTheRunGetsTheFirstErrorAndNothingIsRetried) {
  // Changed before any thread starts; put back when dirs goes away.
  testing_support::ScopedUserDirs dirs;
  ASSERT_EQ(::unsetenv("HOME"), 0);
  ASSERT_EQ(::unsetenv("XDG_CACHE_HOME"), 0);

  auto extractor = extract::newFFmpegExtractor();
  base::Result<std::string> first = extractor->path();
  ASSERT_FALSE(first);
  const std::string text = first.error().Text();
  EXPECT_EQ(text.rfind("ffmpeg unavailable: cache dir: ", 0), 0u) << text;
  base::Result<std::string> second = extractor->path();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error().Text(), text);

  // The cache folder can be named again: an installation tried anew would
  // now succeed and write into it.
  ASSERT_EQ(::setenv("HOME", dirs.home().c_str(), 1), 0);
  ASSERT_EQ(::setenv("XDG_CACHE_HOME", dirs.cache().c_str(), 1), 0);

  base::Result<std::string> resolved = extract::resolveFFmpegPath();
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().Text(), text);

  // An existing video gets as far as the installation; the frames folder,
  // made after it, is never made.
  const std::string video = dirs.tmp() + "/clip.mp4";
  testing_support::WriteFile(video, "not looked at");
  const std::string frames = dirs.tmp() + "/work/frames";
  auto another = extract::newFFmpegExtractor();
  base::Status st =
      another->Extract(base::Context::Background(), "id", frames, {video, 1280, 90, 24}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().Text(), text);
  EXPECT_FALSE(base::IsCanceled(st.error()));
  EXPECT_EQ(task::classifyExtractErr(st.err()), "预处理组件初始化失败");
  EXPECT_EQ(extractor->path().error().Text(), text);

  EXPECT_FALSE(fs::exists(dirs.tmp() + "/work"));
  EXPECT_TRUE(EmptyFolder(dirs.cache()));
  EXPECT_TRUE(EmptyFolder(dirs.home()));
  EXPECT_TRUE(EmptyFolder(dirs.config()));
  // Nor did a relative "morvalen/bin" land in the working folder.
  EXPECT_FALSE(fs::exists("morvalen"));
}

}  // namespace
