/*
 * Runs the FFmpeg executable as a hidden child process in two ways: a probe that reads the
 * duration from FFmpeg's report on its input, and a run of a prepared argument list. A failure is
 * shortened to the last five lines of standard error, and a cancelled context wins over both
 * outcomes.
 */
#include "extract/ffmpeg_run.h"

#include "base/strings.h"
#include "extract/sample_args.h"

namespace extract {
namespace {

constexpr int kQuotedLines = 5;

std::string trimSpace(const std::string& s) {
  const char* ws = " \t\r\n\v\f";
  std::size_t b = s.find_first_not_of(ws);
  if (b == std::string::npos) return "";
  std::size_t e = s.find_last_not_of(ws);
  return s.substr(b, e - b + 1);
}

}  // namespace

base::Result<double> probeDuration(const base::Context& ctx, const std::string& ffmpegPath,
                                   const std::string& videoPath) {
  // The probe gets its own cancellable context, and CloseScope cancels it on every return path.
  auto [probeCtx, cancel] = ctx.WithCancel();
  struct CloseScope {
    base::Context::CancelFunc& fn;
    ~CloseScope() { fn(); }
  } closeScope{cancel};

  base::Command cmd{ffmpegPath, {"-hide_banner", "-i", videoPath}};
  setHideWindow(cmd);
  // The report-only run always exits with an error (it names no output), and
  // a failure to start shows as an empty report: only the text counts.
  base::Result<base::ProcessResult> run = base::RunProcess(probeCtx, cmd);
  // The caller's ctx is checked, since probeCtx is only cancelled when this function returns.
  if (ctx.Done()) return *ctx.Err();

  const std::string report = run ? run->stderrText : std::string();
  std::optional<double> duration = parseDuration(report);
  if (!duration) {
    return base::Error(
        base::Sprintf("视频时长无效: %s", lastStderrLines(report, kQuotedLines).c_str()));
  }
  return *duration;
}

base::Status runFFmpeg(const base::Context& ctx, const std::string& ffmpegPath,
                       const std::vector<std::string>& args) {
  base::Command cmd{ffmpegPath, args};
  setHideWindow(cmd);
  base::Result<base::ProcessResult> run = base::RunProcess(ctx, cmd);
  // Success needs both a started process and a successful exit.
  if (run && run->Success()) return {};
  // A cancelled run reports the context's error, not the stderr of the stopped process.
  if (ctx.Done()) return *ctx.Err();
  if (!run) return run.error();

  std::string tail = trimSpace(lastStderrLines(run->stderrText, kQuotedLines));
  // With no stderr text, the run's exit error is the reason.
  if (tail.empty()) return *run->ExitError();
  return base::Error(tail);
}

}  // namespace extract
