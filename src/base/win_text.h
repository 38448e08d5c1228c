#pragma once

// Text at the Win32 boundary: the API speaks UTF-16, the program UTF-8.
#ifdef _WIN32
#include <string>
#include <string_view>

namespace base::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's own message for a Win32 error code, without the line break
// FormatMessage ends it with.
std::string ErrorText(unsigned long code);

}  // namespace base::win
#endif
