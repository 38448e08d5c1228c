/*
 * Converts text between UTF-8 and the UTF-16 that Win32 calls use, turns system error codes into
 * readable text, and reads the process's own command line as UTF-8 arguments. Each conversion
 * first asks the API for the output length, then converts into a buffer of exactly that size.
 */
#ifdef _WIN32
#include "base/win_text.h"

// clang-format off
#include <windows.h>
#include <shellapi.h>
// clang-format on

#include "base/strings.h"

namespace base::win {

std::wstring Widen(std::string_view utf8) {
  // An empty input returns early, since a zero length is rejected by the conversion call.
  if (utf8.empty()) return std::wstring();
  const int len = static_cast<int>(utf8.size());
  int n = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), len, out.data(), n);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return std::string();
  const int len = static_cast<int>(utf16.size());
  int n = ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<std::size_t>(n), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), len, out.data(), n, nullptr, nullptr);
  return out;
}

std::string ErrorText(unsigned long code) {
  wchar_t* buf = nullptr;
  DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buf), 0, nullptr);
  // When the system has no message for the code, the number itself is shown, as in "Windows error
  // 5".
  if (n == 0 || buf == nullptr) return Sprintf("Windows error %lu", code);
  std::wstring text(buf, n);
  ::LocalFree(buf);
  // System messages end in a line break, which is trimmed so the text fits inside "op: reason".
  while (!text.empty() && (text.back() == L'\r' || text.back() == L'\n' || text.back() == L' ')) {
    text.pop_back();
  }
  return Narrow(text);
}

std::vector<std::string> CommandLineArgs() {
  std::vector<std::string> args;
  int count = 0;
  // The split follows the same rules that QuoteWindowsCommandLine quotes for; a failed split gives
  // an empty list.
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (!wide) return args;
  for (int i = 0; i < count; ++i) args.push_back(Narrow(wide[i]));
  ::LocalFree(wide);
  return args;
}

}  // namespace base::win
#endif  // _WIN32
