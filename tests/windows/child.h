#pragma once

// The helper child of the process tests (test_child.cpp) and the means to
// watch it from the test.
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/paths.h"
#include "support/temp_env.h"

namespace windows_testing {

// The child's full Windows path.
inline std::string ChildPath() {
  std::filesystem::path p = base::ToPath(BRISQUEL_TEST_CHILD);
  return base::FromPath(p.make_preferred());
}

// Waits for the marker a sleeping child writes once it (and its own child)
// run; empty when it never comes.
inline std::string AwaitMarker(const std::string& path) {
  for (int i = 0; i < 6000; ++i) {
    std::error_code ec;
    if (std::filesystem::exists(base::ToPath(path), ec)) return testing_support::ReadFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

// The pieces of a text whose pieces each end in a NUL byte, as the child
// writes its arguments.
inline std::vector<std::string> SplitAtNul(const std::string& s) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\0') {
      out.push_back(s.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return out;
}

}  // namespace windows_testing
