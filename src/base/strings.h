#pragma once

#include <cstdarg>
#include <string>
#include <string_view>

#include "base/printf_check.h"

namespace base {

// printf into a std::string (GCC 12 has no std::format).
std::string Sprintf(const char* format, ...) BRISQUEL_PRINTF_CHECK(1, 2);
std::string VSprintf(const char* format, va_list ap);

// ASCII-only lower-casing; other bytes pass unchanged.
std::string AsciiLower(std::string_view s);

bool Contains(std::string_view haystack, std::string_view needle);

}  // namespace base
