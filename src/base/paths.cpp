/*
 * Carries paths as UTF-8 text and converts them to and from std::filesystem::path only at the
 * filesystem boundary. It also names the per-user config, cache and home folders and the temporary
 * folder, taking them from environment variables; on Windows a known-folder lookup is used when a
 * variable is unset or empty. MakeDirs builds a folder tree level by level. Failures come back as
 * PathError messages of the form "op path: reason".
 */
#include "base/paths.h"

#include <cerrno>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>

// These two build on windows.h.
#include <knownfolders.h>
#include <shlobj.h>

#include "base/win_text.h"
#endif

namespace base {

std::filesystem::path ToPath(std::string_view utf8) {
#ifdef _WIN32
  // On Windows a path built from plain char text would be read in the active code page, so the
  // bytes go in as char8_t to be taken as UTF-8.
  return std::filesystem::path(
      std::u8string(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
#else
  return std::filesystem::path(std::string(utf8));
#endif
}

std::string FromPath(const std::filesystem::path& p) {
#ifdef _WIN32
  // u8string yields UTF-8 whatever the code page is, copied byte for byte into the std::string.
  std::u8string s = p.u8string();
  return std::string(reinterpret_cast<const char*>(s.data()), s.size());
#else
  return p.string();
#endif
}

Error PathError(std::string_view op, std::string_view path, const std::error_code& ec) {
  std::string text;
  // Example: op "mkdir", path "/a/b" and reason "Permission denied" give "mkdir /a/b: Permission
  // denied".
  text.append(op).append(" ").append(path).append(": ").append(ec.message());
  return Error(std::move(text));
}

bool IsNotFound(const std::error_code& ec) {
  // not_a_directory counts too: a file standing where a folder of the path should be, as with
  // "x/y" when x is a file.
  return ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

#ifdef _WIN32
namespace {
// The variable names the folder, as the user (or a launcher that redirects
// it) has set it; only an unset or empty variable falls back to the
// known-folder lookup, which would ignore such a redirection.
Result<std::string> UserFolder(const wchar_t* var, REFKNOWNFOLDERID id, const char* what) {
  const wchar_t* value = ::_wgetenv(var);
  if (value != nullptr && *value != L'\0') return win::Narrow(value);
  PWSTR raw = nullptr;
  HRESULT hr = ::SHGetKnownFolderPath(id, KF_FLAG_DONT_VERIFY, nullptr, &raw);
  std::string dir;
  if (SUCCEEDED(hr) && raw != nullptr) dir = win::Narrow(raw);
  // The buffer is freed even when the lookup failed but still set raw.
  if (raw) ::CoTaskMemFree(raw);
  // An empty result, from failure or from an empty folder name, becomes an error naming the
  // variable the user would set.
  if (dir.empty()) return Error(std::string(what) + " is not defined");
  return dir;
}
}  // namespace

Result<std::string> UserConfigDir() {
  return UserFolder(L"AppData", FOLDERID_RoamingAppData, "%AppData%");
}
Result<std::string> UserCacheDir() {
  return UserFolder(L"LocalAppData", FOLDERID_LocalAppData, "%LocalAppData%");
}
Result<std::string> UserHomeDir() {
  return UserFolder(L"USERPROFILE", FOLDERID_Profile, "%userprofile%");
}

std::string TempDir() {
  wchar_t buf[MAX_PATH + 1];
  // n is the length without the terminator, so the wstring holds exactly the path text.
  DWORD n = GetTempPathW(MAX_PATH + 1, buf);
  std::filesystem::path p(std::wstring(buf, n));
  // The trim loop that follows keeps a drive root such as "C:\" whole, since it stops at three
  // characters.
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
    // A relative value is an error rather than a reason to fall back to $HOME.
    if (dir.front() != '/') return Error("path in $XDG_CONFIG_HOME is relative");
    return dir;
  }
  std::string home = Env("HOME");
  if (home.empty()) return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  // Example: HOME=/home/u gives /home/u/.config.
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
  // An existing folder is success at once, and its mode is left untouched.
  if (std::filesystem::is_directory(p, ec)) return {};
#ifdef _WIN32
  (void)mode;
  std::filesystem::create_directories(p, ec);
  if (ec) return PathError("mkdir", path, ec);
  return {};
#else
  // Walk down from the first existing ancestor, creating each missing level.
  std::filesystem::path built;
  // For "/a/b" the parts are "/", "a" and "b", so built becomes "/", then "/a", then "/a/b".
  for (const auto& part : p) {
    built /= part;
    if (std::filesystem::is_directory(built, ec)) continue;
    // EEXIST is tolerated because the entry may have appeared meanwhile; the check below decides
    // whether it is usable.
    if (::mkdir(built.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST) {
      return PathError("mkdir", FromPath(built), std::error_code(errno, std::generic_category()));
    }
    // Something that exists but is not a folder, such as a file in the way, ends the walk with
    // not_a_directory.
    if (!std::filesystem::is_directory(built, ec)) {
      return PathError("mkdir", FromPath(built), std::make_error_code(std::errc::not_a_directory));
    }
  }
  return {};
#endif
}

}  // namespace base
