/*
 * The flags are added with |=, keeping any that the command already holds; only winShowWindow is
 * overwritten.
 */
#include "extract/ffmpeg_run.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace extract {

void setHideWindow(base::Command& cmd) {
#ifdef _WIN32
  cmd.winStartupFlags |= STARTF_USESHOWWINDOW;
  cmd.winShowWindow = SW_HIDE;
  cmd.winCreationFlags |= CREATE_NO_WINDOW;
#else
  (void)cmd;
#endif
}

}  // namespace extract
