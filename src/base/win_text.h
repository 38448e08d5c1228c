#pragma once

// Text at the Win32 boundary: the API speaks UTF-16, the program UTF-8.
#ifdef _WIN32
#include <string>
#include <string_view>
#include <vector>

namespace base::win {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

// The system's own message for a Win32 error code, without the line break
// FormatMessage ends it with.
std::string ErrorText(unsigned long code);

// This process's arguments, the program's own name first, split from its
// UTF-16 command line and given in UTF-8: what main's argv holds elsewhere,
// for an entry point (wWinMain) that receives none.
std::vector<std::string> CommandLineArgs();

}  // namespace base::win
#endif
