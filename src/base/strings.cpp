/*
 * Implements printf formatting into std::string, measuring the output first and then writing it,
 * along with small ASCII-only text helpers.
 */
#include "base/strings.h"

#include <cstdio>

namespace base {

std::string VSprintf(const char* format, va_list ap) {
  va_list copy;
  // The measuring call consumes its va_list, so it works on a copy and ap stays fresh for the real
  // write.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return {};
  // One extra byte is reserved for the terminator vsnprintf writes. Example: "%d" with 42 gives
  // n=2, a 3-byte buffer, then "42".
  std::string out(static_cast<std::size_t>(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, ap);
  out.resize(static_cast<std::size_t>(n));
  return out;
}

std::string Sprintf(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::string out = VSprintf(format, ap);
  va_end(ap);
  return out;
}

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool Contains(std::string_view haystack, std::string_view needle) {
  return haystack.find(needle) != std::string_view::npos;
}

}  // namespace base
