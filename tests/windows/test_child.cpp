// The child the process tests start. Its first argument picks what it does:
//   args ARG...         writes each ARG as it arrived (UTF-8, each followed by
//                       a NUL byte) on standard error
//   stderr HEX [COUNT]  writes the bytes spelled in hexadecimal COUNT times
//                       (once by default) on standard error
//   pieces HEX...       writes each piece with a WriteFile call of its own;
//                       an empty piece is a write of zero bytes
//   exit CODE           writes "bye" on standard error and exits with CODE
//   startup             reports its start-up information, console and standard
//                       streams
//   sleep MARKER [spawn]  with "spawn" first starts a second child sleeping
//                       with MARKER.g; then writes "<own id> <second id>" and
//                       a line feed to MARKER and sleeps until killed; exits
//                       4 when the second child fails to start or ends
//                       first, 5 when MARKER cannot be written (the reason
//                       on standard error)
// Started under an FFmpeg name (a file name that begins with "ffmpeg-"), it
// stands in for the extraction's FFmpeg instead, whatever its arguments: it
// adds a record of its run to the file named as itself with ".runs"
// appended ("run" and its first argument on a line, its start-up report as
// "startup" gives it, an empty line), writes a report on an input that lasts
// 2.5 seconds on standard error, and exits 0.
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/win_text.h"
#include "child_output.h"

namespace {

using windows_testing::WriteErr;
using windows_testing::WriteMarker;

std::string FromHex(const std::wstring& hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    out +=
        static_cast<char>(std::stoi(std::string(hex.begin() + static_cast<std::ptrdiff_t>(i),
                                                hex.begin() + static_cast<std::ptrdiff_t>(i + 2)),
                                    nullptr, 16));
  }
  return out;
}

int Sleep(const std::wstring& marker, bool spawn) {
  DWORD second = 0;
  if (spawn) {
    wchar_t self[MAX_PATH];
    ::GetModuleFileNameW(nullptr, self, MAX_PATH);
    const std::wstring secondMarker = marker + L".g";
    std::wstring line = L"\"" + std::wstring(self) + L"\" sleep \"" + secondMarker + L"\"";
    // The second child holds this one's standard error too, so the pipe
    // stays open for as long as either lives.
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    si.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    si.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(self, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si,
                          &pi)) {
      return 4;
    }
    second = pi.dwProcessId;
    ::CloseHandle(pi.hThread);
    // Until the second child runs, or has ended without getting there.
    while (!std::filesystem::exists(std::filesystem::path(secondMarker))) {
      if (::WaitForSingleObject(pi.hProcess, 5) == WAIT_OBJECT_0) {
        WriteErr("the second child ended without its marker\n");
        return 4;
      }
    }
    ::CloseHandle(pi.hProcess);
  }
  if (!WriteMarker(marker,
                   std::to_string(::GetCurrentProcessId()) + " " + std::to_string(second))) {
    return 5;
  }
  ::Sleep(INFINITE);
  return 0;
}

std::string Startup() {
  STARTUPINFOW si{};
  si.cb = sizeof si;
  ::GetStartupInfoW(&si);
  char stdinByte = 0;
  DWORD got = 1;
  BOOL readOk = ::ReadFile(::GetStdHandle(STD_INPUT_HANDLE), &stdinByte, 1, &got, nullptr);
  DWORD put = 0;
  BOOL writeOk = ::WriteFile(::GetStdHandle(STD_OUTPUT_HANDLE), "out", 3, &put, nullptr);
  std::string report;
  report += "showwindow-flag=" + std::to_string((si.dwFlags & STARTF_USESHOWWINDOW) ? 1 : 0) + "\n";
  report += "showwindow=" + std::to_string(si.wShowWindow) + "\n";
  report += "console-window=" + std::to_string(::GetConsoleWindow() != nullptr ? 1 : 0) + "\n";
  // The processes attached to the console this one runs in: 0 without one,
  // 1 when it has a console of its own, more when it shares its starter's.
  DWORD attached[16];
  report += "console-processes=" + std::to_string(::GetConsoleProcessList(attached, 16)) + "\n";
  report += "stdin-empty=" + std::to_string(readOk && got == 0 ? 1 : 0) + "\n";
  report += "stdout-writable=" + std::to_string(writeOk && put == 3 ? 1 : 0) + "\n";
  return report;
}

std::wstring OwnPath() {
  std::wstring self(32768, L'\0');
  self.resize(::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size())));
  return self;
}

bool StartedAsFFmpeg(const std::wstring& self) {
  return std::filesystem::path(self).filename().wstring().rfind(L"ffmpeg-", 0) == 0;
}

int StandInFFmpeg(const std::wstring& self, int argc, wchar_t** argv) {
  const std::string record =
      "run " + (argc >= 2 ? base::win::Narrow(argv[1]) : std::string()) + "\n" + Startup() + "\n";
  HANDLE runs = ::CreateFileW((self + L".runs").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (runs == INVALID_HANDLE_VALUE) return 5;
  DWORD n = 0;
  const BOOL written =
      ::WriteFile(runs, record.data(), static_cast<DWORD>(record.size()), &n, nullptr);
  ::CloseHandle(runs);
  if (!written || n != record.size()) return 5;
  WriteErr(
      "Input #0, mov,mp4,m4a,3gp,3g2,mj2, from 'video.mp4':\n"
      "  Duration: 00:00:02.50, start: 0.000000, bitrate: 1 kb/s\n");
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (const std::wstring self = OwnPath(); StartedAsFFmpeg(self)) {
    return StandInFFmpeg(self, argc, argv);
  }
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  if (mode == L"args") {
    std::string out;
    for (int i = 2; i < argc; ++i) {
      out += base::win::Narrow(argv[i]);
      out += '\0';
    }
    WriteErr(out);
    return 0;
  }
  if (mode == L"stderr" && argc >= 3) {
    const std::string bytes = FromHex(argv[2]);
    const long count = argc >= 4 ? std::wcstol(argv[3], nullptr, 10) : 1;
    std::string all;
    for (long i = 0; i < count; ++i) all += bytes;
    WriteErr(all);
    return 0;
  }
  if (mode == L"pieces") {
    HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
    for (int i = 2; i < argc; ++i) {
      const std::string bytes = FromHex(argv[i]);
      DWORD n = 0;
      if (!::WriteFile(err, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) ||
          n != bytes.size()) {
        return 3;
      }
    }
    return 0;
  }
  if (mode == L"exit" && argc >= 3) {
    WriteErr("bye");
    return static_cast<int>(std::wcstol(argv[2], nullptr, 10));
  }
  if (mode == L"startup") {
    WriteErr(Startup());
    return 0;
  }
  if (mode == L"sleep" && argc >= 3) {
    return Sleep(argv[2], argc >= 4 && std::wstring(argv[3]) == L"spawn");
  }
  return 2;
}
