#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/result.h"

namespace base {

enum class FileMode {
  // The mode applies only when the file is created; an existing file keeps its own.
  kOnCreate,
  // The file ends with exactly this mode, also when it existed before.
  kAlways,
};

// Creates or truncates the file at path and writes bytes into it, in place
// (no temporary file). Errors read "<op> <path>: <reason>". The POSIX mode is
// ignored where the platform has no such bits.
Status WriteWholeFile(const std::string& path, std::span<const std::byte> bytes, unsigned mode,
                      FileMode when = FileMode::kOnCreate);

}  // namespace base
