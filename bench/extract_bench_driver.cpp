// Times ffmpegExtractor::Extract on one video, for bench/extract_bench.
//
//   extract_bench_driver command VIDEO OUTDIR   prints the installed FFmpeg's
//       path and the sampling run's arguments, one per line
//   extract_bench_driver extract VIDEO OUTDIR RUNS   prints one wall-clock
//       time in seconds per Extract call
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return Fail("usage: command|extract VIDEO OUTDIR [RUNS]");
  const std::string mode = argv[1], video = argv[2], outDir = argv[3];
  auto extractor = extract::newFFmpegExtractor();
  auto ffmpeg = extractor->path();  // installs outside the timed runs
  if (!ffmpeg) return Fail(ffmpeg.error().Text());

  if (mode == "command") {
    auto duration = extract::probeDuration(base::Context::Background(), *ffmpeg, video);
    if (!duration) return Fail(duration.error().Text());
    std::printf("%s\n", ffmpeg->c_str());
    for (const auto& a :
         extract::buildSampleArgs(video, outDir, *duration, kFrames, kLongEdge, kQuality)) {
      std::printf("%s\n", a.c_str());
    }
    return 0;
  }
  if (mode != "extract" || argc < 5) return Fail("usage: extract VIDEO OUTDIR RUNS");
  const int runs = std::atoi(argv[4]);
  for (int i = 0; i < runs; ++i) {
    std::filesystem::remove_all(outDir);
    auto start = std::chrono::steady_clock::now();
    base::Status st = extractor->Extract(base::Context::Background(), "bench", outDir,
                                         {video, kLongEdge, kQuality, kFrames}, nullptr);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    if (!st) return Fail(st.error().Text());
    std::printf("%.6f\n", took.count());
    std::fflush(stdout);
  }
  return 0;
}
