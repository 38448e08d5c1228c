// A windowed program built as the window program is (brisquel_gui_program in
// cmake/GuiProgram.cmake), for the Windows core build where the window itself
// cannot be built: its header is checked for the GUI subsystem, and it is run
// to show that its wWinMain entry starts and receives the command line.
// Writes each of its arguments after the program's name (UTF-8, each followed
// by a NUL byte) on standard error.
#include <windows.h>

#include <string>
#include <vector>

#include "base/win_text.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  const std::vector<std::string> args = base::win::CommandLineArgs();
  std::string out;
  for (std::size_t i = 1; i < args.size(); ++i) {
    out += args[i];
    out += '\0';
  }
  DWORD written = 0;
  if (!::WriteFile(::GetStdHandle(STD_ERROR_HANDLE), out.data(), static_cast<DWORD>(out.size()),
                   &written, nullptr) ||
      written != out.size()) {
    return 3;
  }
  return 0;
}
