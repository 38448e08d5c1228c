#pragma once

#include <string>

#include "base/context.h"
#include "base/result.h"

namespace zipper {

// Packs the regular files directly inside srcDir into a ZIP of stored
// entries at destPath, in byte order of their names. The archive is written
// to destPath + ".tmp" and renamed on success. Errors are those of the file
// operation, the ZIP writer or ctx, unchanged.
base::Status Pack(const base::Context& ctx, const std::string& srcDir, const std::string& destPath);

}  // namespace zipper
