// The windowed program's entry on Windows, through the probe built with the
// same CMake function as the window program (gui_probe.cpp): a GUI-subsystem
// program starts at wWinMain and gets its command line whole, in UTF-8.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/paths.h"
#include "base/process.h"
#include "child.h"

namespace {

TEST(WindowsGuiProgram, EntryReceivesTheCommandLineInUtf8) {
  std::filesystem::path probe = base::ToPath(BRISQUEL_GUI_PROBE);
  const std::vector<std::string> args = {
      "plain", "two words", "C:\\视频\\假期 2024.mp4", "say \"hi\"", "ends with backslash\\", "",
  };
  auto r =
      base::RunProcess(base::Context::Background(), {base::FromPath(probe.make_preferred()), args});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 0);
  EXPECT_EQ(windows_testing::SplitAtNul(r->stderrText), args);
}

}  // namespace
