#include "extract/sample_args.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

namespace {

using extract::buildSampleArgs;

// The frames' file name joins the folder with the platform's separator.
#ifdef _WIN32
const std::string kSep = "\\";
#else
const std::string kSep = "/";
#endif

const std::string kScale1280 =
    "scale=w='min(1280,iw)':h='min(1280,ih)':force_original_aspect_ratio=decrease";

TEST(BuildSampleArgs, TrimmedTenSecondVideo) {
  EXPECT_EQ(buildSampleArgs("/videos/a b.mp4", "/work/frames", 10.0, 24, 1280, 90),
            (std::vector<std::string>{"-y",
                                      "-hide_banner",
                                      "-loglevel",
                                      "error",
                                      "-nostdin",
                                      "-fflags",
                                      "+fastseek",
                                      "-i",
                                      "/videos/a b.mp4",
                                      "-ss",
                                      "0.500",
                                      "-an",
                                      "-sn",
                                      "-dn",
                                      "-vf",
                                      "fps=2.666667," + kScale1280,
                                      "-frames:v",
                                      "24",
                                      "-q:v",
                                      "4",
                                      "-start_number",
                                      "0",
                                      "/work/frames" + kSep + "frame_%02d.jpg"}));
}

TEST(BuildSampleArgs, TrimmingBoundaryIsDecidedOnTheDoubleResult) {
  struct Case {
    double duration;
    bool trimmed;
    const char* fps;
  } cases[] = {
      {1.20, false, "fps=20.000000"},  // 1.2 - 1.0 is 0.19999999999999996
      {1.21, true, "fps=114.285714"},
      {0.5, false, "fps=48.000000"},
      {3600.0, true, "fps=0.006669"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.duration);
    auto args = buildSampleArgs("/v.mp4", "/out", c.duration, 24, 0, 90);
    EXPECT_EQ(args.size(), c.trimmed ? 23u : 21u);
    auto ss = std::find(args.begin(), args.end(), "-ss");
    if (c.trimmed) {
      ASSERT_NE(ss, args.end());
      // The start is an output option: it follows the input.
      EXPECT_EQ(ss - args.begin(), 9);
      EXPECT_EQ(*(ss + 1), "0.500");
      EXPECT_EQ(args[7], "-i");
    } else {
      EXPECT_EQ(ss, args.end());
    }
    auto vf = std::find(args.begin(), args.end(), "-vf");
    ASSERT_NE(vf, args.end());
    // A long edge of 0 means no scaling: the rate alone.
    EXPECT_EQ(*(vf + 1), c.fps);
  }
}

TEST(BuildSampleArgs, NeverAsksForTheTinyProbe) {
  for (double d : {1.0, 10.0}) {
    auto args = buildSampleArgs("/v.mp4", "/out", d, 24, 640, 90);
    EXPECT_EQ(std::find(args.begin(), args.end(), "-probesize"), args.end());
    EXPECT_EQ(std::find(args.begin(), args.end(), "-analyzeduration"), args.end());
  }
}

TEST(BuildSampleArgs, FrameCountQualityAndScaleReachTheirArguments) {
  auto args = buildSampleArgs("/v.mp4", "/out", 5.0, 6, 720, 1);
  EXPECT_EQ(args[16], "-frames:v");
  EXPECT_EQ(args[17], "6");
  EXPECT_EQ(args[18], "-q:v");
  EXPECT_EQ(args[19], "30");
  EXPECT_EQ(
      args[15],
      "fps=1.500000,scale=w='min(720,iw)':h='min(720,ih)':force_original_aspect_ratio=decrease");
}

TEST(BuildSampleArgs, PercentInTheFolderStaysLiteral) {
  auto args = buildSampleArgs("/v.mp4", "/tmp/100%d done", 5.0, 24, 0, 90);
  EXPECT_EQ(args.back(), "/tmp/100%%d done" + kSep + "frame_%02d.jpg");
}

TEST(BuildSampleArgs, NumbersIgnoreTheProcessLocale) {
  // A GUI toolkit may switch LC_NUMERIC to a locale with a decimal comma.
  const char* set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  if (!set) set = std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
  auto args = buildSampleArgs("/v.mp4", "/out", 10.0, 24, 0, 90);
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(args[10], "0.500");
  EXPECT_EQ(args[15], "fps=2.666667");
}

TEST(BuildScaleFilter, FitsInsideTheSquareWithoutEnlarging) {
  EXPECT_EQ(extract::buildScaleFilter(0), "");
  EXPECT_EQ(extract::buildScaleFilter(-5), "");
  EXPECT_EQ(extract::buildScaleFilter(1280), kScale1280);
  EXPECT_EQ(extract::buildScaleFilter(1),
            "scale=w='min(1,iw)':h='min(1,ih)':force_original_aspect_ratio=decrease");
}

TEST(MapJpegQuality, Table) {
  struct Case {
    std::int64_t quality;
    int scale;
  } cases[] = {{100, 2}, {99, 2},  {95, 3},  {90, 4},  {85, 6},  {80, 7},
               {75, 9},  {70, 10}, {60, 13}, {50, 16}, {25, 23}, {10, 28},
               {1, 30},  {0, 4},   {-7, 4},  {101, 2}, {1000, 2}};
  for (const Case& c : cases) EXPECT_EQ(extract::mapJpegQuality(c.quality), c.scale) << c.quality;
}

TEST(LastStderrLines, KeepsTheLastLines) {
  struct Case {
    std::string in;
    int n;
    std::string out;
  } cases[] = {
      {"", 5, ""},
      {"\r\n\n", 5, ""},
      {"one", 5, "one"},
      {"a\nb\nc\n", 5, "a\nb\nc"},
      {"1\n2\n3\n4\n5\n6\n7\n\n", 5, "3\n4\n5\n6\n7"},
      {"1\r\n2\r\n3\r\n", 2, "2\r\n3"},
      {"x\n\ny\n", 2, "\ny"},
  };
  for (const Case& c : cases) EXPECT_EQ(extract::lastStderrLines(c.in, c.n), c.out) << c.in;
}

TEST(ParseDuration, ReadsTheFirstUsableDuration) {
  struct Case {
    std::string report;
    std::optional<double> seconds;
  } cases[] = {
      {"  Duration: 00:01:05.48, start: 0.000000, bitrate: 1 kb/s\n", 65.48},
      {"Duration:\t01:00:00, start", 3600.0},
      {"  Duration: N/A, start: 0.000000, bitrate: N/A\n", std::nullopt},
      {"Duration: N/A\n  Duration: 00:00:02.50\n", 2.5},
      {"nothing here", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(extract::parseDuration(c.report), c.seconds) << c.report;
}

}  // namespace
