#include "task/video_paths.h"

#include <algorithm>

#include "base/strings.h"

namespace task {
namespace {

bool isSeparator(char c) {
  return c == '/' || c == '\\';
}

bool isDriveLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The extension of the last element: from its last "." to the end, or empty.
// The search stops at the first separator from the end, so a dot in a folder
// name never counts.
std::string_view extensionOf(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    char c = path[i - 1];
    if (isSeparator(c)) break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

// Length of a leading volume name: "C:" or a share prefix "\\host\share"
// (either separator), 0 when there is none.
std::size_t volumeNameLength(std::string_view path) {
  if (path.size() >= 2 && path[1] == ':' && isDriveLetter(path[0])) return 2;
  if (path.size() < 5 || !isSeparator(path[0]) || !isSeparator(path[1]) || isSeparator(path[2]) ||
      path[2] == '.') {
    return 0;
  }
  // "\\host\share": the host runs to the next separator, the share to the one after.
  std::size_t n = 3;
  while (n < path.size() && !isSeparator(path[n])) ++n;
  if (n + 1 >= path.size() || isSeparator(path[n + 1])) return 0;
  ++n;
  while (n < path.size() && !isSeparator(path[n])) ++n;
  return n;
}

}  // namespace

bool looksLikeVideo(std::string_view path) {
  std::string ext = base::AsciiLower(extensionOf(path));
  if (ext.empty()) return false;
  return std::find(videoExts.begin(), videoExts.end(), ext) != videoExts.end();
}

std::string nameWithoutExt(std::string_view path) {
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeNameLength(path));
  std::size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  std::string_view base = path.substr(i);
  base.remove_suffix(extensionOf(base).size());
  return std::string(base);
}

}  // namespace task
