// An instance of the program installing its FFmpeg, for the tests of several
// instances at once:
//   install CACHE_DIR READY_MARKER GO_EVENT
// writes READY_MARKER ("ready" and a line feed) once it waits for the named
// event GO_EVENT, then, when the event is set, installs into CACHE_DIR as the
// program's first extraction does, and writes the installed path (or the
// error's text) on standard error. Exits 0 when installed, 1 when not, 2 on
// a wrong command line, 3 when it cannot write READY_MARKER.
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/paths.h"
#include "base/result.h"
#include "base/win_text.h"
#include "extract/ffmpeg_install.h"

namespace {

void WriteErr(const std::string& text) {
  DWORD n = 0;
  ::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), text.data(), static_cast<DWORD>(text.size()), &n,
              nullptr);
}

// Written whole under another name first, so a reader never sees half of
// it; the line feed that ends it tells a reader it has the whole. False,
// with the reason on standard error, when it could not be written.
bool WriteMarker(const std::wstring& path) {
  const std::wstring tmp = path + L".part";
  {
    std::ofstream out(std::filesystem::path(tmp), std::ios::binary | std::ios::trunc);
    out << "ready\n";
    out.close();
    if (!out) {
      WriteErr("marker: cannot write " + base::win::Narrow(tmp) + "\n");
      return false;
    }
  }
  if (!::MoveFileExW(tmp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    WriteErr("marker: cannot rename to " + base::win::Narrow(path) + ": error " +
             std::to_string(::GetLastError()) + "\n");
    return false;
  }
  return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 || std::wstring(argv[1]) != L"install") return 2;
  HANDLE go = ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
  if (!go) return 2;
  if (!WriteMarker(argv[3])) return 3;
  ::WaitForSingleObject(go, INFINITE);
  ::CloseHandle(go);

  base::Result<std::string> installed =
      extract::installFFmpeg(extract::ffmpegResource(), base::win::Narrow(argv[2]));
  if (!installed) {
    WriteErr(installed.error().Text());
    return 1;
  }
  WriteErr(*installed);
  return 0;
}
