// How the two FFmpeg runs turn an exit status and a report on standard error
// into a result. A small script plays FFmpeg, so every ending can be had on
// demand: it writes a fixed text on standard error and exits with a fixed
// status.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "extract/ffmpeg_run.h"
#include "extract/sample_args.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Writes an executable stand-in for FFmpeg into dir and returns its path. It
// writes report on standard error, keeps its arguments one per line in
// dir/args.txt, and exits with exitCode.
std::string StandIn(const std::string& dir, const std::string& report, int exitCode) {
  WriteFile(dir + "/report.txt", report);
  const std::string script = dir + "/ffmpeg";
  WriteFile(script,
            "#!/bin/sh\n"
            "here=$(dirname \"$0\")\n"
            "printf '%s\\n' \"$@\" > \"$here/args.txt\"\n"
            "cat \"$here/report.txt\" >&2\n"
            "exit " +
                std::to_string(exitCode) + "\n");
  EXPECT_EQ(::chmod(script.c_str(), 0755), 0);
  return script;
}

std::string EightLines(const char* eol) {
  std::string s;
  for (int i = 1; i <= 8; ++i) s += "[mjpeg @ 0x5581] line " + std::to_string(i) + eol;
  return s;
}

struct RunCase {
  const char* name;
  std::string report;
  int exitCode;
  std::optional<std::string> error;  // none: the run succeeds
};

class RunFFmpeg : public ::testing::TestWithParam<RunCase> {};

TEST_P(RunFFmpeg, EndsAsItsExitAndReportSay) {
  const RunCase& c = GetParam();
  TempDir dir;
  const std::string ffmpeg = StandIn(dir.path(), c.report, c.exitCode);
  const std::string frames = dir.Join("frames");
  fs::create_directories(frames);
  const auto args = extract::buildSampleArgs(dir.Join("in.mp4"), frames, 10.0, 24, 1280, 90);

  base::Status st = extract::runFFmpeg(base::Context::Background(), ffmpeg, args);

  // The arguments reach the program one by one, unchanged.
  std::string passed;
  for (const std::string& a : args) passed += a + "\n";
  EXPECT_EQ(ReadFile(dir.Join("args.txt")), passed);
  if (!c.error) {
    EXPECT_TRUE(st) << st.error().Text();
    // Nothing is asked of the output: an empty frames folder is a success.
    EXPECT_TRUE(fs::is_empty(frames));
    return;
  }
  ASSERT_FALSE(st);
  EXPECT_FALSE(base::IsCanceled(st.error()));
  EXPECT_EQ(st.error().Text(), *c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Endings, RunFFmpeg,
    ::testing::Values(
        RunCase{"eight_lines_quote_the_last_five", EightLines("\n"), 1,
                "[mjpeg @ 0x5581] line 4\n[mjpeg @ 0x5581] line 5\n[mjpeg @ 0x5581] line 6\n"
                "[mjpeg @ 0x5581] line 7\n[mjpeg @ 0x5581] line 8"},
        // Carriage returns before inner line feeds stay; the ends are trimmed.
        RunCase{"crlf_lines_keep_inner_carriage_returns", EightLines("\r\n"), 1,
                "[mjpeg @ 0x5581] line 4\r\n[mjpeg @ 0x5581] line 5\r\n"
                "[mjpeg @ 0x5581] line 6\r\n[mjpeg @ 0x5581] line 7\r\n"
                "[mjpeg @ 0x5581] line 8"},
        RunCase{"blanks_around_the_tail_are_trimmed",
                "one\ntwo\n   \t Error opening output file\nthree\nfour\nfive\nsix \t\n\n", 1,
                "Error opening output file\nthree\nfour\nfive\nsix"},
        RunCase{"fewer_than_five_lines", "Conversion failed!\n", 1, "Conversion failed!"},
        RunCase{"nothing_on_standard_error", "", 1, "exit status 1"},
        RunCase{"only_blanks_on_standard_error", "\n   \n\t\r\n", 69, "exit status 69"},
        RunCase{"success_without_a_frame", "", 0, std::nullopt},
        RunCase{"success_with_a_report", "[swscaler @ 0x1] deprecated pixel format\n", 0,
                std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunFFmpegStart, ProgramThatCannotStartGivesTheStartError) {
  TempDir dir;
  base::Status st =
      extract::runFFmpeg(base::Context::Background(), dir.Join("no-ffmpeg-here"), {"-version"});
  ASSERT_FALSE(st);
  EXPECT_FALSE(base::IsCanceled(st.error()));
  EXPECT_FALSE(st.error().Text().empty());
}

struct ProbeCase {
  const char* name;
  std::string report;
  std::optional<double> seconds;  // none: the probe fails
  std::string error;
};

class ProbeDuration : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(ProbeDuration, ReadsTheReport) {
  const ProbeCase& c = GetParam();
  TempDir dir;
  // FFmpeg asked for a report alone ends with an error; that does not matter.
  const std::string ffmpeg = StandIn(dir.path(), c.report, 1);
  const std::string video = dir.Join("片 1.mp4");

  base::Result<double> got = extract::probeDuration(base::Context::Background(), ffmpeg, video);

  EXPECT_EQ(ReadFile(dir.Join("args.txt")), "-hide_banner\n-i\n" + video + "\n");
  if (c.seconds) {
    ASSERT_TRUE(got) << got.error().Text();
    EXPECT_DOUBLE_EQ(*got, *c.seconds);
    return;
  }
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), c.error);
}

const char kZeroReport[] =
    "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'one.mp4':\n"
    "  Metadata:\n"
    "    major_brand     : isom\n"
    "  Duration: 00:00:00.00, start: 0.000000, bitrate: 17384 kb/s\n"
    "  Stream #0:0[0x1](und): Video: h264 (High) (avc1 / 0x31637661), yuv420p, 64x64\n"
    "At least one output file must be specified\n";

INSTANTIATE_TEST_SUITE_P(
    Reports, ProbeDuration,
    ::testing::Values(
        // A zero duration is read as such; the extractor then refuses it.
        ProbeCase{"zero_duration", kZeroReport, 0.0, ""},
        ProbeCase{"duration_with_fraction", "  Duration: 00:01:05.48, start: 0.0\n", 65.48, ""},
        ProbeCase{"no_duration_quotes_the_last_five_lines", EightLines("\n"), std::nullopt,
                  "视频时长无效: [mjpeg @ 0x5581] line 4\n[mjpeg @ 0x5581] line 5\n"
                  "[mjpeg @ 0x5581] line 6\n[mjpeg @ 0x5581] line 7\n[mjpeg @ 0x5581] line 8"},
        ProbeCase{"empty_report", "", std::nullopt, "视频时长无效: "}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProbeDurationStart, ProgramThatCannotStartReadsAsAnEmptyReport) {
  TempDir dir;
  base::Result<double> got = extract::probeDuration(base::Context::Background(),
                                                    dir.Join("no-ffmpeg-here"), dir.Join("a.mp4"));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().Text(), "视频时长无效: ");
}

}  // namespace
