// An instance of the program installing its FFmpeg, for the tests of several
// instances at once:
//   install CACHE_DIR READY_MARKER GO_EVENT
// writes READY_MARKER ("ready" and a line feed) once it waits for the named
// event GO_EVENT, then, when the event is set, installs into CACHE_DIR as the
// program's first extraction does, and writes the installed path (or the
// error's text) on standard error. Exits 0 when installed, 1 when not, 2 on
// a wrong command line, 3 when it cannot write READY_MARKER.
#include <windows.h>

#include <string>

#include "base/paths.h"
#include "base/result.h"
#include "base/win_text.h"
#include "child_output.h"
#include "extract/ffmpeg_install.h"

using windows_testing::WriteErr;

int wmain(int argc, wchar_t** argv) {
  if (argc != 5 || std::wstring(argv[1]) != L"install") return 2;
  HANDLE go = ::OpenEventW(SYNCHRONIZE, FALSE, argv[4]);
  if (!go) return 2;
  if (!windows_testing::WriteMarker(argv[3], "ready")) return 3;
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
