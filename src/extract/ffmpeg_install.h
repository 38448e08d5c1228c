#pragma once

#include <cstddef>
#include <span>
#include <string>

#include "base/result.h"

namespace extract {

// The FFmpeg executable compiled into the program.
std::span<const std::byte> ffmpegResource();

// The first 8 lower-case hexadecimal digits of the SHA-256 digest of bytes:
// the tag that names an installed executable after its content.
base::Result<std::string> ffmpegTag(std::span<const std::byte> bytes);

// Writes resource as an executable into <cacheDir>/morvalen/bin under
// "ffmpeg-<tag>" (".exe" on Windows), unless a file of that name and of the
// resource's size is already there, and returns its path. cacheDir is the
// result of the per-user cache-folder lookup. Every error text begins with
// "ffmpeg unavailable".
base::Result<std::string> installFFmpeg(std::span<const std::byte> resource,
                                        const base::Result<std::string>& cacheDir);

// The path of the program's FFmpeg in the user's cache folder. The first call
// of the process installs it; every call returns that first outcome, so after
// a failure the process never tries again.
base::Result<std::string> resolveFFmpegPath();

}  // namespace extract
