#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "base/printf_check.h"

namespace base::log {

// The process-wide log. Each Write makes one record: the local time prefix
// "YYYY/MM/DD HH:MM:SS.uuuuuu ", the message, and a line feed when the message
// has none. A message of several lines stays one record; the prefix goes only
// before its first line. Writers are serialised, so records never interleave.
// Writing never reports an error.
void Write(std::string_view message);

// printf-style convenience over Write.
void Printf(const char* format, ...) BRISQUEL_PRINTF_CHECK(1, 2);

// Points the log at an open file (which it then owns and never closes) or,
// with nullptr, back at standard error.
void SetOutput(std::FILE* file);

// The prefix for a given moment, exposed for tests: "2024/03/09 14:05:07.004512 ".
std::string FormatPrefix(long long unixMicros);

}  // namespace base::log
