#include "extract/ffmpeg_install.h"

#include <openssl/evp.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>
#include <system_error>

#include "base/files.h"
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
// the user may touch (also when a leftover file had another mode).
base::Status writeExecutable(const std::string& path, std::span<const std::byte> bytes) {
  return base::WriteWholeFile(path, bytes, kInstallMode, base::FileMode::kAlways);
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
