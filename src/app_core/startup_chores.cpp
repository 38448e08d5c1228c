/*
 * Two start-up chores that never report failure: moving the process log into a size-capped file in
 * the per-user configuration folder, and sweeping stale work folders out of the temporary folder.
 * A failing step either ends its chore or skips one entry.
 */
#include "app_core/startup_chores.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/log.h"
#include "base/paths.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace app {
namespace fs = std::filesystem;

namespace {
constexpr std::uintmax_t kLogSizeLimit = 5 * 1024 * 1024;  // 5,242,880 bytes

std::FILE* openAppend(const fs::path& path) {
#ifdef _WIN32
  // "N": the handle is not inherited by child processes.
  return _wfopen(path.c_str(), L"abN");
#else
  // O_CLOEXEC keeps child processes from inheriting the descriptor. If fdopen fails, the
  // descriptor is closed here, since no FILE owns it.
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "a");
  if (!f) ::close(fd);
  return f;
#endif
}

// "morvalen-*": the work-folder prefix followed by any run of characters.
bool matchesWorkFolder(const std::string& name) {
  // A prefix test: rfind from position 0 matches only at the start.
  return name.rfind("morvalen-", 0) == 0;
}
}  // namespace

void setupFileLogger() {
  auto configDir = base::UserConfigDir();
  if (!configDir) return;

  fs::path dir = base::ToPath(*configDir) / "morvalen";
  if (!base::MakeDirs(base::FromPath(dir), 0700)) return;
  std::error_code ec;
  fs::path path = dir / "log.txt";

  auto size = fs::file_size(path, ec);
  // Only a file strictly larger than the limit is emptied. A missing file makes file_size fail,
  // and openAppend then creates it.
  if (!ec && size > kLogSizeLimit) {
    fs::resize_file(path, 0, ec);  // a failed truncation is ignored
  }

  std::FILE* f = openAppend(path);
  if (!f) return;
  // The log keeps this FILE pointer; nothing here closes it.
  base::log::SetOutput(f);
  base::log::Write("------ app start ------");
}

void cleanupOrphanTmp() {
  cleanupOrphanTmpAt(fs::file_time_type::clock::now());
}

void cleanupOrphanTmpAt(fs::file_time_type now) {
  fs::path tmp = base::ToPath(base::TempDir());
  const auto cutoff = now - std::chrono::hours(1);

  std::error_code ec;
  fs::directory_iterator it(tmp, ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // A failed step of the listing ends the whole sweep. A failed lookup on one entry skips only
    // that entry.
    if (ec) return;
    const fs::path entry = it->path();
    if (!matchesWorkFolder(base::FromPath(entry.filename()))) continue;
    std::error_code sec;
    auto st = fs::status(entry, sec);  // follows links
    if (sec || !fs::is_directory(st)) continue;
    auto mtime = fs::last_write_time(entry, sec);
    if (sec) continue;
    // The test is strictly older than the cut-off: with now at 11:00, a folder last written at
    // 10:00 stays and one written at 09:59 goes.
    if (mtime < cutoff) {
      std::error_code rec;
      fs::remove_all(entry, rec);  // whatever cannot be removed stays
    }
  }
}

}  // namespace app
