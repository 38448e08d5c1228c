#include "base/paths.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <knownfolders.h>
#include <shlobj.h>
#include <windows.h>
#endif

namespace base {

std::filesystem::path ToPath(std::string_view utf8) {
#ifdef _WIN32
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::string FromPath(const std::filesystem::path& p) {
#ifdef _WIN32
  std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
#else
  return p.string();
#endif
}

Error PathError(std::string_view op, std::string_view path, const std::error_code& ec) {
  std::string text;
  text.append(op).append(" ").append(path).append(": ").append(ec.message());
  return Error(std::move(text));
}

bool IsNotFound(const std::error_code& ec) {
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

#ifdef _WIN32
namespace {
Result<std::string> KnownFolder(REFKNOWNFOLDERID id, const char* what) {
  PWSTR raw = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
  if (FAILED(hr) || raw == nullptr) {
    if (raw) CoTaskMemFree(raw);
    return Error(std::string(what) + " is not defined");
  }
  std::filesystem::path p(raw);
  CoTaskMemFree(raw);
  return FromPath(p);
}
}  // namespace

Result<std::string> UserConfigDir() {
  return KnownFolder(FOLDERID_RoamingAppData, "%AppData%");
}
Result<std::string> UserCacheDir() {
  return KnownFolder(FOLDERID_LocalAppData, "%LocalAppData%");
}
Result<std::string> UserHomeDir() {
  return KnownFolder(FOLDERID_Profile, "%userprofile%");
}

std::string TempDir() {
  wchar_t buf[MAX_PATH + 1];
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::filesystem::path p(std::wstring(buf, n));
  std::string s = FromPath(p);
  while (s.size() > 3 && (s.back() == '\\' || s.back() == '/')) s.pop_back();
  return s;
}
#else
namespace {
std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}
}  // namespace

Result<std::string> UserHomeDir() {
  std::string home = Env("HOME");
  if (home.empty()) return Error("$HOME is not defined");
  return home;
}

Result<std::string> UserConfigDir() {
  std::string dir = Env("XDG_CONFIG_HOME");
  if (!dir.empty()) {
    if (dir.front() != '/') return Error("path in $XDG_CONFIG_HOME is relative");
    return dir;
  }
  std::string home = Env("HOME");
  if (home.empty()) return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return home + "/.config";
}

Result<std::string> UserCacheDir() {
  std::string dir = Env("XDG_CACHE_HOME");
  if (!dir.empty()) {
    if (dir.front() != '/') return Error("path in $XDG_CACHE_HOME is relative");
    return dir;
  }
  std::string home = Env("HOME");
  if (home.empty()) return Error("neither $XDG_CACHE_HOME nor $HOME are defined");
  return home + "/.cache";
}

std::string TempDir() {
  std::string dir = Env("TMPDIR");
  if (dir.empty()) dir = "/tmp";
  return dir;
}
#endif

}  // namespace base

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace base {

Status MakeDirs(std::string_view path, unsigned mode) {
  std::filesystem::path p = ToPath(path);
  std::error_code ec;
  if (std::filesystem::is_directory(p, ec)) return {};
#ifdef _WIN32
  (void)mode;
  std::filesystem::create_directories(p, ec);
  if (ec) return PathError("mkdir", path, ec);
  return {};
#else
  // Walk down from the first existing ancestor, creating each missing level.
  std::filesystem::path built;
  for (const auto& part : p) {
    built /= part;
    if (std::filesystem::is_directory(built, ec)) continue;
    if (::mkdir(built.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return PathError("mkdir", FromPath(built), std::error_code(errno, std::generic_category()));
    }
    if (!std::filesystem::is_directory(built, ec)) {
      return PathError("mkdir", FromPath(built), std::make_error_code(std::errc::not_a_directory));
    }
  }
  return {};
#endif
}

}  // namespace base
