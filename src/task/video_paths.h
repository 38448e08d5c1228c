#pragma once

#include <array>
#include <string>
#include <string_view>

namespace task {

// The accepted video extensions, lower case with the leading dot.
inline constexpr std::array<std::string_view, 12> videoExts = {
    ".mp4", ".mov", ".m4v", ".webm", ".mkv", ".avi", ".flv", ".ts", ".mpeg", ".mpg", ".wmv", ".asf",
};

// Paths arrive with "/" from file drops and with "\" from the file dialog,
// so both count as separators here, whatever the platform.

// True when the path's extension, lower-cased, is one of videoExts.
bool looksLikeVideo(std::string_view path);

// The path's last element without its extension ("C:\Videos\Clip01.MP4" gives
// "Clip01"); a drive or network-share prefix never becomes part of the name.
std::string nameWithoutExt(std::string_view path);

}  // namespace task
