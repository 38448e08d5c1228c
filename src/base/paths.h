#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// Per-user folders. On Windows they come from the variables %AppData%,
// %LocalAppData% and %USERPROFILE%, and from the known-folder lookups (roaming
// and local application data, the profile) when a variable is unset or empty;
// elsewhere from the XDG rules: $XDG_CONFIG_HOME or ~/.config,
// $XDG_CACHE_HOME or ~/.cache, $HOME.
// A lookup that cannot name its folder returns an error.
Result<std::string> UserConfigDir();
Result<std::string> UserCacheDir();
Result<std::string> UserHomeDir();
// The system temporary folder ($TMPDIR or /tmp; GetTempPathW on Windows). Never fails.
std::string TempDir();

// Paths are carried as UTF-8 text; these convert at the filesystem boundary.
std::filesystem::path ToPath(std::string_view utf8);
std::string FromPath(const std::filesystem::path& p);

// An error from a std::error_code, in the form "<op> <path>: <reason>".
Error PathError(std::string_view op, std::string_view path, const std::error_code& ec);

// True for the errors that mean "the file or a folder on its path is not found".
bool IsNotFound(const std::error_code& ec);

}  // namespace base

namespace base {
// Creates a folder with every missing parent, each new one with the given
// POSIX mode (ignored where the platform has no such bits). Existing folders
// are left as they are. Like mkdir -p: a file in the way is an error.
Status MakeDirs(std::string_view path, unsigned mode);
}  // namespace base
