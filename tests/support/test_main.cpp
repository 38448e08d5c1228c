// Every test process runs inside its own sandbox of per-user folders, so no
// test can reach the real home, configuration or cache folders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/brisquel-run-XXXXXX";
  if (!::mkdtemp(templ.data())) return 2;
  const std::string root = templ;
  for (const char* sub : {"home", "config", "cache", "tmp"}) {
    std::filesystem::create_directories(root + "/" + sub);
  }
  ::setenv("HOME", (root + "/home").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
  ::setenv("XDG_CACHE_HOME", (root + "/cache").c_str(), 1);
  ::setenv("TMPDIR", (root + "/tmp").c_str(), 1);

  ::testing::InitGoogleTest(&argc, argv);
  int rc = RUN_ALL_TESTS();
  std::error_code ec;
  std::filesystem::remove_all(root, ec);
  return rc;
}
