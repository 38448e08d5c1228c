/*
 * Samples frames from one video with the FFmpeg executable. It first checks that the video exists,
 * then resolves the executable (once per extractor) and makes the output folder. Next it asks
 * FFmpeg for the duration, and only then builds and runs the sampling command. The duration must
 * come first because the sampling rate is frames divided by it.
 */
#include "extract/ffmpeg_extractor.h"

#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "base/strings.h"
#include "extract/ffmpeg_install.h"
#include "extract/ffmpeg_run.h"
#include "extract/sample_args.h"

namespace extract {
namespace {
constexpr std::int64_t kDefaultFrameCount = 24;
constexpr unsigned kFramesDirMode = 0700;
}  // namespace

std::unique_ptr<ffmpegExtractor> newFFmpegExtractor() {
  return std::make_unique<ffmpegExtractor>();
}

base::Result<std::string> ffmpegExtractor::path() {
  // Callers that arrive at the same time wait on the first one; its path or error is kept for the
  // extractor's lifetime.
  std::call_once(once, [this] {
    base::Result<std::string> resolved = resolveFFmpegPath();
    if (resolved) {
      cached = *resolved;
    } else {
      err = resolved.error();
    }
  });
  if (err) return *err;
  return cached;
}

base::Status ffmpegExtractor::Extract(const base::Context& ctx, const std::string& /*taskId*/,
                                      const std::string& outputDir,
                                      const task::ExtractOptions& opts,
                                      const task::ExtractProgressFn& /*progress*/) {
  if (opts.VideoPath.empty()) return base::Error("找不到视频文件");

  std::error_code ec;
  std::filesystem::file_status st = std::filesystem::status(base::ToPath(opts.VideoPath), ec);
  // Either form of "not found" gets the same missing-video message; any other stat error is
  // reported with its path.
  if (st.type() == std::filesystem::file_type::not_found || (ec && base::IsNotFound(ec))) {
    return base::Error(base::Sprintf("找不到视频文件: %s", opts.VideoPath.c_str()));
  }
  if (ec) return base::PathError("stat", opts.VideoPath, ec);

  base::Result<std::string> ffmpeg = path();
  if (!ffmpeg) return ffmpeg.error();

  if (base::Status made = base::MakeDirs(outputDir, kFramesDirMode); !made) {
    return base::Error::Wrap("创建帧目录失败", made.error());
  }

  // A FrameCount of 0 or less, such as 0, gives 24 frames.
  const std::int64_t frames = opts.FrameCount > 0 ? opts.FrameCount : kDefaultFrameCount;

  base::Result<double> duration = probeDuration(ctx, *ffmpeg, opts.VideoPath);
  if (!duration) return duration.error();
  // A positive duration keeps the rate frames/span finite in buildSampleArgs.
  if (*duration <= 0) return base::Error("视频时长无效");

  return runFFmpeg(ctx, *ffmpeg,
                   buildSampleArgs(opts.VideoPath, outputDir, *duration, frames, opts.LongEdge,
                                   opts.JpgQuality));
}

}  // namespace extract
