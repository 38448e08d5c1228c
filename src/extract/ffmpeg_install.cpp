#include "extract/ffmpeg_install.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "base/files.h"
#include "base/paths.h"
#include "base/resource.h"
#include "base/strings.h"

#ifdef _WIN32
// clang-format off
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <openssl/evp.h>
#include <unistd.h>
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

namespace {

#ifdef _WIN32
// SHA-256 from the platform's own CNG, so the Windows program carries no
// crypto library of its own.
base::Result<std::vector<unsigned char>> sha256(std::span<const std::byte> bytes) {
  BCRYPT_ALG_HANDLE alg = nullptr;
  NTSTATUS st = ::BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
  if (!BCRYPT_SUCCESS(st)) return base::Error(base::Sprintf("sha256 failed: 0x%08lx", st));
  BCRYPT_HASH_HANDLE hash = nullptr;
  st = ::BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
  std::size_t done = 0;
  // BCryptHashData takes at most 4 GiB - 1 at a time.
  while (BCRYPT_SUCCESS(st) && done < bytes.size()) {
    const ULONG chunk = static_cast<ULONG>((std::min<std::size_t>)(bytes.size() - done, 1u << 30));
    st = ::BCryptHashData(
        hash, reinterpret_cast<PUCHAR>(const_cast<std::byte*>(bytes.data() + done)), chunk, 0);
    done += chunk;
  }
  std::vector<unsigned char> digest(32);
  if (BCRYPT_SUCCESS(st)) {
    st = ::BCryptFinishHash(hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  }
  if (hash) ::BCryptDestroyHash(hash);
  ::BCryptCloseAlgorithmProvider(alg, 0);
  if (!BCRYPT_SUCCESS(st)) return base::Error(base::Sprintf("sha256 failed: 0x%08lx", st));
  return digest;
}

// Replaces a file of that name in one step, with the system's own reason
// when it cannot (a folder in the way, a running program holding the file).
std::error_code renameOver(const std::string& from, const std::string& to) {
  if (::MoveFileExW(base::ToPath(from).c_str(), base::ToPath(to).c_str(),
                    MOVEFILE_REPLACE_EXISTING)) {
    return {};
  }
  return std::error_code(static_cast<int>(::GetLastError()), std::system_category());
}

unsigned long currentProcessId() {
  return ::GetCurrentProcessId();
}
#else
base::Result<std::vector<unsigned char>> sha256(std::span<const std::byte> bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &len, EVP_sha256(), nullptr) != 1 || len < 4) {
    return base::Error("sha256 failed");
  }
  return std::vector<unsigned char>(digest, digest + len);
}

std::error_code renameOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  std::filesystem::rename(base::ToPath(from), base::ToPath(to), ec);
  return ec;
}

unsigned long currentProcessId() {
  return static_cast<unsigned long>(::getpid());
}
#endif

// Deletes a temporary file this thread made, after a failed step. Its name
// is the thread's own, so nothing else uses it; a folder in its way was not
// made here and stays.
void discardTemp(const std::string& tmp) {
  std::error_code ec;
  if (std::filesystem::is_directory(std::filesystem::symlink_status(base::ToPath(tmp), ec))) return;
  std::filesystem::remove(base::ToPath(tmp), ec);
}

// A temporary file of the executable named exeName: "<exeName>.tmp", as
// older builds wrote it, or "<exeName>.<anything>.tmp".
bool isInstallTemp(const std::string& name, const std::string& exeName) {
  static constexpr std::string_view kSuffix = ".tmp";
  return name.size() >= exeName.size() + kSuffix.size() && name.rfind(exeName, 0) == 0 &&
         name.compare(name.size() - kSuffix.size(), kSuffix.size(), kSuffix) == 0 &&
         (name.size() == exeName.size() + kSuffix.size() || name[exeName.size()] == '.');
}

// Temporary files of a write that will never finish: a process died while
// writing, or an older build failed without cleaning up. Only files unchanged
// for more than an hour go, the rule for stale work folders too, so a copy
// another instance is writing right now is never touched. Silent: whatever
// cannot be removed stays.
void removeStaleTemps(const std::string& dir, const std::string& exeName) {
  namespace fs = std::filesystem;
  const auto cutoff = fs::file_time_type::clock::now() - std::chrono::hours(1);
  std::error_code ec;
  fs::directory_iterator it(base::ToPath(dir), ec);
  if (ec) return;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) return;
    if (!isInstallTemp(base::FromPath(it->path().filename()), exeName)) continue;
    std::error_code fec;
    if (!fs::is_regular_file(fs::symlink_status(it->path(), fec))) continue;
    const auto changed = fs::last_write_time(it->path(), fec);
    if (fec || changed >= cutoff) continue;
    fs::remove(it->path(), fec);
  }
}

// A file of the right size is taken as installed; its content is never read.
bool installedAlready(const std::string& exe, std::size_t size) {
  std::error_code ec;
  const std::uintmax_t found = std::filesystem::file_size(base::ToPath(exe), ec);
  return !ec && found == size;
}

}  // namespace

base::Result<std::string> ffmpegTag(std::span<const std::byte> bytes) {
  base::Result<std::vector<unsigned char>> digest = sha256(bytes);
  if (!digest) return digest.error();
  static constexpr char kHex[] = "0123456789abcdef";
  std::string tag;
  for (int i = 0; i < 4; ++i) {
    tag += kHex[(*digest)[i] >> 4];
    tag += kHex[(*digest)[i] & 0xf];
  }
  return tag;
}

std::string installTempPath(const std::string& exe) {
  std::ostringstream name;
  name << exe << '.' << currentProcessId() << '-' << std::this_thread::get_id() << ".tmp";
  return name.str();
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
  const std::string exeName = "ffmpeg-" + *tag + kExeSuffix;
  const std::string exe = base::FromPath(base::ToPath(dir) / exeName);

  // Leftovers are found when the executable is in place as much as before a
  // first install; listing the small folder is all it costs a later start.
  removeStaleTemps(dir, exeName);
  if (installedAlready(exe, resource.size())) return exe;

  // Where another instance got in the way (it renamed its copy first, or it
  // runs the executable this one would replace), its finished executable is
  // as good as this one's.
  const std::string tmp = installTempPath(exe);
  if (base::Status written = writeExecutable(tmp, resource); !written) {
    discardTemp(tmp);
    if (installedAlready(exe, resource.size())) return exe;
    return base::Error::Wrap("ffmpeg unavailable: write", written.error());
  }
  if (std::error_code ec = renameOver(tmp, exe); ec) {
    discardTemp(tmp);
    if (installedAlready(exe, resource.size())) return exe;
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
