/*
 * Builds OSS object keys by scanning the template once, left to right, and substituting the four
 * known placeholders; any other brace is copied as it is. The video name first goes through
 * sanitizeKeyName, which keeps only ASCII digits and x/X while stepping over whole UTF-8
 * sequences. When that leaves nothing, the name goes through sanitize instead. Dates and
 * timestamps both come from one floored second count of the given clock reading.
 */
#include "task/keys.h"

#include <cstdint>
#include <ctime>
#include <optional>

#include "base/local_time.h"
#include "base/strings.h"

namespace task {
namespace {

constexpr std::string_view kDefaultTemplate = "{prefix}/{name}.zip";

// Length of the valid UTF-8 sequence starting at s[i], or 0 when the byte
// there starts none (it then counts as one character of its own).
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char lead = byte(i);
  if (lead < 0x80) return 1;
  std::size_t len = 0;
  std::uint32_t cp = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    len = 2;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    len = 3;
    cp = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    len = 4;
    cp = lead & 0x07;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the string counts as invalid, so only its lead byte is
  // skipped and scanning resumes at the next byte.
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const unsigned char c = byte(i + k);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not characters.
  if ((len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10FFFF ||
      (cp >= 0xD800 && cp <= 0xDFFF)) {
    return 0;
  }
  return len;
}

std::string LocalDate(std::time_t t) {
  const auto local = base::LocalTime(t);
  // When the local conversion fails, the date placeholder still yields a fixed ten-character text.
  if (!local) return "0000-00-00";
  return base::Sprintf("%04d-%02d-%02d", local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
}

}  // namespace

std::string sanitizeKeyName(std::string_view name) {
  std::string out;
  for (std::size_t i = 0; i < name.size();) {
    const std::size_t len = Utf8SequenceLength(name, i);
    if (len == 1) {
      const char c = name[i];
      if (c >= '0' && c <= '9') {
        out += c;
      } else if (c == 'x' || c == 'X') {
        out += 'X';
      }
    }
    // An invalid byte advances one byte; a valid multi-byte character is skipped whole and adds
    // nothing. Example: "第12x" gives "12X".
    i += len == 0 ? 1 : len;
  }
  return out;
}

std::string sanitize(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    switch (c) {
      case '/':
      case '\\':
      case ' ':
      case '?':
      case '#':
      case '%':
        c = '_';
        break;
      default:
        break;
    }
  }
  return out;
}

std::string renderKeyAt(std::string_view tmpl, std::string_view prefix, std::string_view name,
                        std::chrono::system_clock::time_point now) {
  if (tmpl.empty()) tmpl = kDefaultTemplate;

  // Whole seconds rounded down, so that a moment before 1970 gets its minus sign.
  const std::int64_t seconds =
      std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
  std::string cleaned = sanitizeKeyName(name);
  // A name with no digits and no x, such as "my clip", becomes "my_clip" rather than an empty key
  // segment.
  if (cleaned.empty()) cleaned = sanitize(name);

  // The date is only worked out when the template asks for it.
  std::optional<std::string> date;
  const auto placeholder = [&](std::string_view rest) -> std::pair<std::size_t, std::string> {
    if (rest.starts_with("{prefix}")) return {8, std::string(prefix)};
    if (rest.starts_with("{name}")) return {6, cleaned};
    if (rest.starts_with("{date}")) {
      // Computed at most once per call, even when "{date}" appears several times.
      if (!date) date = LocalDate(static_cast<std::time_t>(seconds));
      return {6, *date};
    }
    if (rest.starts_with("{timestamp}")) return {11, std::to_string(seconds)};
    return {0, {}};
  };

  std::string out;
  for (std::size_t i = 0; i < tmpl.size();) {
    // A '{' that starts no known placeholder, as in "{foo}", is copied as a literal byte and
    // scanning continues after it. Example: template "{name}-{timestamp}", name "v7x", seconds
    // 1000 gives "7X-1000".
    if (tmpl[i] == '{') {
      auto [length, replacement] = placeholder(tmpl.substr(i));
      if (length > 0) {
        out += replacement;
        i += length;
        continue;
      }
    }
    out += tmpl[i];
    ++i;
  }
  return out;
}

std::string renderKey(std::string_view tmpl, std::string_view prefix, std::string_view name) {
  return renderKeyAt(tmpl, prefix, name, std::chrono::system_clock::now());
}

}  // namespace task
