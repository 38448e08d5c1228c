#include "extract/sample_args.h"

#include <algorithm>
#include <charconv>
#include <regex>

#include "base/paths.h"

namespace extract {
namespace {

// Hours, minutes and seconds with an optional fraction; compiled once, then
// only read, from any number of threads.
const std::regex durationRe(R"(Duration:\s*(\d+):(\d+):(\d+(?:\.\d+)?))");

constexpr double kTrimSeconds = 1.0;
constexpr double kMinTrimmedSpan = 0.2;
constexpr double kTrimStart = 0.5;

// Numbers in FFmpeg arguments always use a decimal point, whatever the
// process locale says (a GUI toolkit may switch it to a comma).
std::string fixed(double v, int decimals) {
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

double toDouble(const std::string& s) {
  double v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The image-sequence muxer reads '%' in the whole output path as a pattern;
// a folder's own '%' must stay literal.
std::string escapePercent(const std::string& s) {
  std::string out;
  for (char c : s) {
    out += c;
    if (c == '%') out += '%';
  }
  return out;
}

}  // namespace

std::string buildScaleFilter(std::int64_t longEdge) {
  if (longEdge <= 0) return "";
  const std::string l = std::to_string(longEdge);
  return "scale=w='min(" + l + ",iw)':h='min(" + l + ",ih)':force_original_aspect_ratio=decrease";
}

int mapJpegQuality(std::int64_t quality) {
  if (quality <= 0) quality = 90;
  if (quality > 100) quality = 100;
  std::int64_t v = 2 + (100 - quality) * 29 / 100;
  return static_cast<int>(std::clamp<std::int64_t>(v, 2, 31));
}

std::string lastStderrLines(const std::string& s, int n) {
  std::size_t end = s.size();
  while (end > 0 && (s[end - 1] == '\r' || s[end - 1] == '\n')) --end;
  if (n <= 0) return "";
  std::size_t begin = end;
  int lines = 0;
  while (begin > 0) {
    if (s[begin - 1] == '\n' && ++lines == n) break;
    --begin;
  }
  return s.substr(begin, end - begin);
}

std::optional<double> parseDuration(const std::string& report) {
  std::smatch m;
  if (!std::regex_search(report, m, durationRe)) return std::nullopt;
  return toDouble(m[1].str()) * 3600 + toDouble(m[2].str()) * 60 + toDouble(m[3].str());
}

std::vector<std::string> buildSampleArgs(const std::string& videoPath, const std::string& outputDir,
                                         double duration, std::int64_t frameCount,
                                         std::int64_t longEdge, std::int64_t jpgQuality) {
  double start = 0;
  double span = duration;
  if (duration - kTrimSeconds >= kMinTrimmedSpan) {
    start = kTrimStart;
    span = duration - kTrimSeconds;
  }
  std::string filters = "fps=" + fixed(static_cast<double>(frameCount) / span, 6);
  if (std::string scale = buildScaleFilter(longEdge); !scale.empty()) filters += "," + scale;

  std::vector<std::string> args = {"-y",      "-hide_banner", "-loglevel", "error",  "-nostdin",
                                   "-fflags", "+fastseek",    "-i",        videoPath};
  // The start goes after the input: FFmpeg then decodes from the beginning
  // and drops what lies before it, instead of jumping to a byte position
  // that may sit between keyframes (MPEG-TS) and repeat one later frame.
  if (start > 0) {
    args.push_back("-ss");
    args.push_back(fixed(start, 3));
  }
  for (const char* a : {"-an", "-sn", "-dn", "-vf"}) args.push_back(a);
  args.push_back(filters);
  args.push_back("-frames:v");
  args.push_back(std::to_string(frameCount));
  args.push_back("-q:v");
  args.push_back(std::to_string(mapJpegQuality(jpgQuality)));
  args.push_back("-start_number");
  args.push_back("0");
  args.push_back(base::FromPath(base::ToPath(escapePercent(outputDir)) / "frame_%02d.jpg"));
  return args;
}

}  // namespace extract
