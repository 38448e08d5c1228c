#include "task/work_dir.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <random>
#include <system_error>

#include "base/paths.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/types.h>
#endif

namespace task {
namespace {

std::uint32_t randomNumber() {
  static std::mutex mu;
  static std::mt19937 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  return static_cast<std::uint32_t>(gen());
}

// Creates exactly this folder; false with no error when the name is taken.
bool createNew(const std::string& path, std::error_code& ec) {
#ifdef _WIN32
  // No mode bits here: the folder gets the user's ordinary rights.
  return std::filesystem::create_directory(base::ToPath(path), ec) && !ec;
#else
  // mkdir fails on an existing name, so the folder is always our own.
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) ec = std::error_code(errno, std::generic_category());
  return false;
#endif
}

}  // namespace

base::Result<std::string> makeWorkDir(const std::string& parent) {
  std::string prefix = parent;
  if (!prefix.empty() && prefix.back() != '/' && prefix.back() != '\\') prefix += '/';
  prefix += kWorkDirPrefix;
  std::error_code ec;
  std::string path;
  for (int attempt = 0; attempt < 10000; ++attempt) {
    path = prefix + std::to_string(randomNumber());
    if (createNew(path, ec)) return path;
    if (ec) return base::PathError("mkdir", path, ec);
  }
  return base::Error("mkdir " + prefix + "*: too many names in use");
}

}  // namespace task
