#include "app/run.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

#include "base/win_text.h"

// On Windows the program is a GUI-subsystem program (brisquel_gui_program in
// cmake/GuiProgram.cmake), so no console opens beside its window; its entry
// receives no argument vector and makes one from the command line, in UTF-8.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  std::vector<std::string> args = base::win::CommandLineArgs();
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int argc = static_cast<int>(args.size());
  return app::runProgram(argc, argv.data(), {});
}
#else
int main(int argc, char** argv) {
  return app::runProgram(argc, argv, {});
}
#endif
