#include "extract/ffmpeg_install.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/paths.h"
#include "base/resource.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

BRISQUEL_DECLARE_RESOURCE(ffmpeg)

namespace extract {
namespace {

constexpr unsigned kInstallMode = 0700;

#ifdef _WIN32
constexpr const char* kExeSuffix = ".exe";
#else
constexpr const char* kExeSuffix = "";
#endif

// Creates or truncates path and writes bytes into it, as an executable only
// the user may touch.
base::Status writeExecutable(const std::string& path, std::span<const std::byte> bytes) {
#ifdef _WIN32
  HANDLE h = ::CreateFileW(base::ToPath(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    return base::PathError(
        "open", path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD chunk = static_cast<DWORD>((std::min<std::size_t>)(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!::WriteFile(h, bytes.data() + done, chunk, &written, nullptr)) {
      DWORD err = ::GetLastError();
      ::CloseHandle(h);
      return base::PathError("write", path,
                             std::error_code(static_cast<int>(err), std::system_category()));
    }
    done += written;
  }
  if (!::CloseHandle(h)) {
    return base::PathError(
        "close", path, std::error_code(static_cast<int>(::GetLastError()), std::system_category()));
  }
  return {};
#else
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kInstallMode);
  if (fd < 0) return base::PathError("open", path, std::error_code(errno, std::generic_category()));
  // A leftover file keeps its old mode through O_TRUNC.
  if (::fchmod(fd, kInstallMode) != 0) {
    int err = errno;
    ::close(fd);
    return base::PathError("chmod", path, std::error_code(err, std::generic_category()));
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return base::PathError("write", path, std::error_code(err, std::generic_category()));
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(fd) != 0) {
    return base::PathError("close", path, std::error_code(errno, std::generic_category()));
  }
  return {};
#endif
}

}  // namespace

std::span<const std::byte> ffmpegResource() {
  return BRISQUEL_RESOURCE(ffmpeg);
}

base::Result<std::string> ffmpegTag(std::span<const std::byte> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len < 4) {
    return base::Error("sha256 failed");
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 4; ++i) {
    tag += kHex[digest[i] >> 4];
    tag += kHex[digest[i] & 0xf];
  }
  return tag;
}

base::Result<std::string> installFFmpeg(std::span<const std::byte> resource,
                                        const base::Result<std::string>& cacheDir) {
  if (resource.empty()) return base::Error("ffmpeg unavailable: empty embedded binary");
  base::Result<std::string> tag = ffmpegTag(resource);
  if (!tag) return base::Error::Wrap("ffmpeg unavailable", tag.error());
  if (!cacheDir) return base::Error::Wrap("ffmpeg unavailable: cache dir", cacheDir.error());

  const std::string dir = base::FromPath(base::ToPath(*cacheDir) / "morvalen" / "bin");
  if (base::Status made = base::MakeDirs(dir, kInstallMode); !made) {
    return base::Error::Wrap("ffmpeg unavailable: mkdir", made.error());
  }
  const std::string exe = base::FromPath(base::ToPath(dir) / ("ffmpeg-" + *tag + kExeSuffix));

  // A file of the right size is taken as installed; its content is never
  // read, so a later start costs one lookup.
  std::error_code ec;
  std::uintmax_t size = std::filesystem::file_size(base::ToPath(exe), ec);
  if (!ec && size == resource.size()) return exe;

  const std::string tmp = exe + ".tmp";
  if (base::Status written = writeExecutable(tmp, resource); !written) {
    return base::Error::Wrap("ffmpeg unavailable: write", written.error());
  }
  std::filesystem::rename(base::ToPath(tmp), base::ToPath(exe), ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(base::ToPath(tmp), ignored);
    return base::Error::Wrap("ffmpeg unavailable: rename",
                             base::PathError("rename", tmp + " " + exe, ec));
  }
  return exe;
}

namespace {
std::once_flag ffmpegInstallOnce;
std::string ffmpegInstallPath;
std::optional<base::Error> ffmpegInstallErr;
}  // namespace

base::Result<std::string> resolveFFmpegPath() {
  std::call_once(ffmpegInstallOnce, [] {
    base::Result<std::string> installed = installFFmpeg(ffmpegResource(), base::UserCacheDir());
    if (installed) {
      ffmpegInstallPath = *installed;
    } else {
      ffmpegInstallErr = installed.error();
    }
  });
  if (ffmpegInstallErr) return *ffmpegInstallErr;
  return ffmpegInstallPath;
}

}  // namespace extract
