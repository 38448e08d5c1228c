/*
 * Writes a byte span over a file, one way per platform. It loops until every byte has gone through
 * the platform's write call, and the first failing call becomes a PathError naming the operation.
 */
#include "base/files.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "base/paths.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace base {

#ifdef _WIN32
namespace {
Error lastError(const char* op, const std::string& path) {
  return PathError(op, path,
                   std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
}
}  // namespace

Status WriteWholeFile(const std::string& path, std::span<const std::byte> bytes, unsigned,
                      FileMode) {
  // Share mode 0 bars other opens while the file is written. CREATE_ALWAYS truncates an existing
  // file, and both mode arguments are ignored.
  HANDLE h = ::CreateFileW(ToPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastError("open", path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    // WriteFile takes a 32-bit count, so at most 1 GiB goes per call; 3 GiB take three calls.
    DWORD chunk = static_cast<DWORD>((std::min<std::size_t>)(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
      Error err = lastError("write", path);
      ::CloseHandle(h);
      return err;
    }
    done += written;
  }
  if (!::CloseHandle(h)) return lastError("close", path);
  return {};
}
#else
namespace {
Error errnoError(const char* op, const std::string& path, int err) {
  return PathError(op, path, std::error_code(err, std::generic_category()));
}
}  // namespace

Status WriteWholeFile(const std::string& path, std::span<const std::byte> bytes, unsigned mode,
                      FileMode when) {
  int fd =
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return errnoError("open", path, errno);
  // O_TRUNC keeps the mode of a file that existed already.
  if (when == FileMode::kAlways && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) {
    // errno is saved before close, which may change it.
    int err = errno;
    ::close(fd);
    return errnoError("chmod", path, err);
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // An interrupted write is retried; a short write just advances done and loops again.
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return errnoError("write", path, err);
    }
    done += static_cast<std::size_t>(n);
  }
  // Empty bytes skip the loop and leave an empty file.
  if (::close(fd) != 0) return errnoError("close", path, errno);
  return {};
}
#endif

}  // namespace base
