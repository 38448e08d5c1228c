/*
 * Implements the helpers declared in temp_env.h: a self-removing temporary folder, a guard that
 * points four per-user environment variables at fresh subfolders, and small file and interpreter
 * helpers. ScopedUserDirs builds on TempDir: its root_ member is constructed before the
 * constructor body runs, so the four subfolder paths can be derived from it before the folders are
 * created and the variables set.
 */
#include "support/temp_env.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <unistd.h>

namespace testing_support {
namespace fs = std::filesystem;

namespace {
const char* kVars[4] = {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "TMPDIR"};
}

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string base = (tmp && *tmp) ? tmp : "/tmp";
  std::string templ = base + "/brisquel-test-XXXXXX";
  // mkdtemp overwrites the six X characters in place, which is why templ is a writable std::string
  // and not a literal.
  if (!::mkdtemp(templ.data())) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  fs::remove_all(path_, ec);
}

ScopedUserDirs::ScopedUserDirs() {
  std::string dirs[4] = {home(), config(), cache(), tmp()};
  for (int i = 0; i < 4; ++i) {
    const char* v = std::getenv(kVars[i]);
    had_[i] = v != nullptr;
    if (v) saved_[i] = v;
    fs::create_directories(dirs[i]);
    ::setenv(kVars[i], dirs[i].c_str(), 1);
  }
}

ScopedUserDirs::~ScopedUserDirs() {
  for (int i = 0; i < 4; ++i) {
    if (had_[i]) {
      ::setenv(kVars[i], saved_[i].c_str(), 1);
    } else {
      ::unsetenv(kVars[i]);
    }
  }
}

std::string PythonExecutable() {
  return ::access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testing_support
