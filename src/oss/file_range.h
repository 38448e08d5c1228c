#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "base/result.h"

namespace oss {

// Reads a byte range of a file in pieces, for streaming a request body
// without holding the file in memory.
class FileRange {
 public:
  FileRange() = default;
  ~FileRange();
  FileRange(const FileRange&) = delete;
  FileRange& operator=(const FileRange&) = delete;

  // Opens path and positions it at offset; length bytes will be read.
  base::Status Open(const std::string& path, std::int64_t offset, std::int64_t length);

  // Fills up to len bytes; 0 at the end of the range. A file that ends before
  // the range does is an error (it changed under the upload).
  base::Result<std::size_t> Read(char* buf, std::size_t len);

  // Goes back to the start of the range, for a body that is sent again.
  base::Status Rewind();

 private:
  base::Status seek();

  std::string path_;
  std::FILE* file_ = nullptr;
  std::int64_t offset_ = 0;
  std::int64_t length_ = 0;
  std::int64_t remaining_ = 0;
};

}  // namespace oss
