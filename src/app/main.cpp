#include "app/run.h"

#ifdef _WIN32
#include <windows.h>

// On Windows the program is a GUI-subsystem program (brisquel_gui_program in
// cmake/GuiProgram.cmake), so no console opens beside its window. Its entry
// receives no argument vector, and the program reads no command line (the
// toolkit is given the program's name alone), so none is made.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  int argc = 0;
  char* argv[] = {nullptr};
  return app::runProgram(argc, argv, {});
}
#else
int main(int argc, char** argv) {
  return app::runProgram(argc, argv, {});
}
#endif
