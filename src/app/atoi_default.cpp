/*
 * Parses a signed decimal 64-bit integer and returns def when the text is not one or does not fit.
 * Unicode white space is first trimmed from both ends by decoding UTF-8 forwards from the start
 * and backwards from the end; trimming stops at the first byte sequence that is malformed or not
 * white space. After one optional sign, only ASCII digits are accepted.
 */
#include "app/atoi_default.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <optional>

namespace app {
namespace {

// Every code point with the Unicode White_Space property.
constexpr std::array<char32_t, 25> kWhiteSpace = {
    0x0009, 0x000A, 0x000B, 0x000C, 0x000D, 0x0020, 0x0085, 0x00A0, 0x1680,
    0x2000, 0x2001, 0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000,
};

bool isWhiteSpace(char32_t c) {
  return std::find(kWhiteSpace.begin(), kWhiteSpace.end(), c) != kWhiteSpace.end();
}

bool isContinuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

struct Decoded {
  char32_t cp;
  std::size_t len;
};

// The well-formed UTF-8 sequence that starts at text[i], if there is one.
std::optional<Decoded> decodeAt(std::string_view text, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(text[i]);
  std::size_t len = 0;
  char32_t cp = 0;
  if (b0 < 0x80) return Decoded{b0, 1};
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return std::nullopt;
  }
  if (i + len > text.size()) return std::nullopt;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if (!isContinuation(b)) return std::nullopt;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Rejects overlong forms: for example, C0 80 decodes to 0, which is below 0x80, the minimum for
  // two bytes. Surrogates and values above 0x10FFFF are rejected too.
  static constexpr char32_t kMinForLength[5] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinForLength[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    return std::nullopt;
  }
  return Decoded{cp, len};
}

// The start of the well-formed sequence that ends right before text[end], if any.
std::optional<Decoded> decodeBefore(std::string_view text, std::size_t end) {
  std::size_t start = end;
  // Steps back over at most four bytes, stopping at the first byte that is not a continuation
  // byte.
  while (start > 0 && end - start < 4) {
    --start;
    if (!isContinuation(static_cast<unsigned char>(text[start]))) break;
  }
  if (start == end) return std::nullopt;
  auto d = decodeAt(text, start);
  // The sequence must end exactly at end, so stray continuation bytes yield nothing.
  if (!d || start + d->len != end) return std::nullopt;
  return d;
}

std::string_view trimWhiteSpace(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    auto d = decodeAt(text, begin);
    if (!d || !isWhiteSpace(d->cp)) break;
    begin += d->len;
  }
  std::size_t end = text.size();
  while (end > begin) {
    auto d = decodeBefore(text, end);
    if (!d || !isWhiteSpace(d->cp)) break;
    end -= d->len;
  }
  return text.substr(begin, end - begin);
}

}  // namespace

std::int64_t atoiDefault(std::string_view text, std::int64_t def) {
  std::string_view s = trimWhiteSpace(text);
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Empty text, all-white-space text or a lone sign gives def.
  if (s.empty()) return def;
  // Accumulate towards the negative side, which holds one more value.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return def;
    const int digit = c - '0';
    // The test holds exactly when value * 10 - digit is below kMin, so the step is rejected before
    // it can overflow.
    if (value < (kMin + digit) / 10) return def;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // "9223372036854775808" reaches kMin: with '-' it is returned, and without a sign its negation
  // would not fit.
  if (value == kMin) return def;
  return -value;
}

}  // namespace app
