#pragma once

// The helper child of the process tests (test_child.cpp) and the means to
// watch it from the test.
#include <windows.h>

#include <atomic>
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

// Waits for the marker a child writes once it (and any child of its own)
// runs; empty when the child ended without writing it. There is no time
// limit: a busy machine may take long to start a child under Wine, and
// CTest's own limit ends a test that hangs.
inline std::string AwaitMarker(const std::string& path, const std::atomic<bool>& childEnded) {
  const auto written = [&] {
    std::error_code ec;
    return std::filesystem::exists(base::ToPath(path), ec);
  };
  while (!written()) {
    if (childEnded.load()) return written() ? testing_support::ReadFile(path) : "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return testing_support::ReadFile(path);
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
