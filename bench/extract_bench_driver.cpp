// One side of bench/extract_bench, which times whole processes:
//
//   extract_bench_driver extract VIDEO OUTDIR    one ffmpegExtractor::Extract
//       of 24 frames into OUTDIR; prints nothing, the exit status tells
//       whether it succeeded
//   extract_bench_driver commands VIDEO OUTDIR   prints the two FFmpeg runs
//       that Extract makes for the same frames, one command line a line
//       (words quoted for a POSIX shell): the report on the input that gives
//       the duration, then the sampling run
#include <cstdio>
#include <string>
#include <vector>

#include "base/context.h"
#include "extract/ffmpeg_extractor.h"
#include "extract/ffmpeg_run.h"
#include "extract/sample_args.h"

namespace {

constexpr std::int64_t kLongEdge = 1280;
constexpr std::int64_t kQuality = 90;
constexpr std::int64_t kFrames = 24;

int Fail(const std::string& text) {
  std::fprintf(stderr, "extract_bench_driver: %s\n", text.c_str());
  return 1;
}

std::string Quote(const std::string& word) {
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

void PrintCommand(const std::string& program, const std::vector<std::string>& args) {
  std::string line = Quote(program);
  for (const auto& a : args) {
    line += ' ';
    line += Quote(a);
  }
  std::printf("%s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: extract|commands VIDEO OUTDIR");
  const std::string mode = argv[1], video = argv[2], outDir = argv[3];
  auto extractor = extract::newFFmpegExtractor();

  if (mode == "extract") {
    base::Status st = extractor->Extract(base::Context::Background(), "bench", outDir,
                                         {video, kLongEdge, kQuality, kFrames}, nullptr);
    return st ? 0 : Fail(st.error().Text());
  }
  if (mode != "commands") return Fail("usage: extract|commands VIDEO OUTDIR");

  auto ffmpeg = extractor->path();
  if (!ffmpeg) return Fail(ffmpeg.error().Text());
  auto duration = extract::probeDuration(base::Context::Background(), *ffmpeg, video);
  if (!duration) return Fail(duration.error().Text());
  // The same report run as probeDuration's.
  PrintCommand(*ffmpeg, {"-hide_banner", "-i", video});
  PrintCommand(*ffmpeg,
               extract::buildSampleArgs(video, outDir, *duration, kFrames, kLongEdge, kQuality));
  return 0;
}
