#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zipper_test {

// One entry as Python's zipfile module sees it.
struct ReadEntry {
  std::string name;
  int method = -1;
  std::int64_t size = -1;
  std::int64_t compressedSize = -1;
  unsigned mode = 0;
  std::int64_t utcMtime = -1;
  bool utf8Flag = false;
  bool sameBytes = false;  // equal to the source file of that name
};

struct ReadArchive {
  bool opened = false;  // the reader could open the archive at all
  bool intact = false;  // every entry's checksum verified
  std::size_t commentLength = 0;
  std::vector<ReadEntry> entries;
  std::string output;  // the reader's raw output, for failure messages
};

// Reads the archive with an independent reader and compares each entry's
// bytes with the file of the same name in sourceDir.
ReadArchive ReadWithPython(const std::string& archive, const std::string& sourceDir);

}  // namespace zipper_test
