// The test support of support/temp_env.h on Windows: folders under the
// (sandboxed) temporary folder, and the Windows names of the per-user folders.
#include "support/temp_env.h"

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/paths.h"
#include "base/win_text.h"

namespace testing_support {
namespace fs = std::filesystem;

namespace {
// Kept in the same order as the dirs array in ScopedUserDirs (home, config, cache, temporary),
// index for index.
const wchar_t* kVars[4] = {L"USERPROFILE", L"AppData", L"LocalAppData", L"TEMP"};
}

TempDir::TempDir() {
  // The counter is shared by every TempDir in the process and is atomic, so concurrent
  // constructions get distinct numbers. The process id keeps test processes running at once apart.
  // create_directory fails on a name that already exists, so another number is tried, up to 100
  // times.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string candidate = base::TempDir() + "\\brisquel-test-" +
                            std::to_string(::GetCurrentProcessId()) + "-" +
                            std::to_string(counter++);
    std::error_code ec;
    if (fs::create_directory(base::ToPath(candidate), ec)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no temporary folder");
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload swallows failures, so the destructor never throws.
  fs::remove_all(base::ToPath(path_), ec);
}

ScopedUserDirs::ScopedUserDirs() {
  // Each folder is created before its variable is pointed at it.
  std::string dirs[4] = {home(), config(), cache(), tmp()};
  for (int i = 0; i < 4; ++i) {
    const wchar_t* v = ::_wgetenv(kVars[i]);
    had_[i] = v != nullptr;
    if (v) saved_[i] = base::win::Narrow(v);
    fs::create_directories(base::ToPath(dirs[i]));
    ::_wputenv_s(kVars[i], base::win::Widen(dirs[i]).c_str());
  }
}

ScopedUserDirs::~ScopedUserDirs() {
  for (int i = 0; i < 4; ++i) {
    ::_wputenv_s(kVars[i], had_[i] ? base::win::Widen(saved_[i]).c_str() : L"");
  }
}

std::string PythonExecutable() {
  return "python3";
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(base::ToPath(path).parent_path());
  // Parents are created first. Binary mode with trunc writes the bytes exactly and replaces any
  // earlier content.
  std::ofstream out(base::ToPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadFile(const std::string& path) {
  // Binary mode keeps carriage returns and every other byte as stored.
  std::ifstream in(base::ToPath(path), std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace testing_support
