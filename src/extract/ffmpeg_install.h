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
//
// Several instances of the program may install at the same moment: each
// writes the whole executable into a temporary file of its own
// (installTempPath) and renames it over the final name, so an instance only
// ever runs a complete file. When its write or rename fails because another
// instance got there first, that instance's file of the right size is taken.
// A failed write or rename deletes its temporary file. Temporary files of
// the same executable unchanged for more than an hour (left by a process that
// died while writing) are removed on every call, before the size check.
base::Result<std::string> installFFmpeg(std::span<const std::byte> resource,
                                        const base::Result<std::string>& cacheDir);

// The temporary file the calling thread writes before it renames it to exe:
// exe + "." + the process id + "-" + the thread id + ".tmp". No two threads
// that run at the same time, in this process or in another, share it; a call
// on the same thread later writes the same name again.
std::string installTempPath(const std::string& exe);

// The path of the program's FFmpeg in the user's cache folder. The first call
// of the process installs it; every call returns that first outcome, so after
// a failure the process never tries again.
base::Result<std::string> resolveFFmpegPath();

}  // namespace extract
