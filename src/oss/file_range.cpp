/*
 * Streams a fixed byte range of a file through a stdio handle that the object owns and closes when
 * destroyed. Open records the offset and length and calls seek, which positions the handle and
 * resets the remaining count. Rewind clears the stream's error and end-of-file flags before doing
 * the same seek. Read hands out at most the bytes still remaining.
 */
#include "oss/file_range.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "base/paths.h"
#include "base/strings.h"

namespace oss {

FileRange::~FileRange() {
  if (file_) std::fclose(file_);
}

base::Status FileRange::Open(const std::string& path, std::int64_t offset, std::int64_t length) {
  path_ = path;
#ifdef _WIN32
  file_ = _wfopen(base::ToPath(path).c_str(), L"rb");
#else
  file_ = std::fopen(path.c_str(), "rb");
#endif
  if (!file_) {
    return base::Error(base::Sprintf("open %s: %s", path.c_str(), std::strerror(errno)));
  }
  offset_ = offset;
  length_ = length;
  return seek();
}

base::Status FileRange::seek() {
#ifdef _WIN32
  const int rc = _fseeki64(file_, offset_, SEEK_SET);
#else
  const int rc = fseeko(file_, static_cast<off_t>(offset_), SEEK_SET);
#endif
  if (rc != 0) {
    return base::Error(base::Sprintf("seek %s: %s", path_.c_str(), std::strerror(errno)));
  }
  remaining_ = length_;
  return base::Status::Ok();
}

base::Status FileRange::Rewind() {
  if (!file_) return base::Error("oss: file range is not open");
  // Without clearerr an end-of-file or error flag from the previous pass would stay set after the
  // seek.
  std::clearerr(file_);
  return seek();
}

base::Result<std::size_t> FileRange::Read(char* buf, std::size_t len) {
  // Once the range is used up no read is made, so bytes past the range are never looked at.
  if (remaining_ <= 0) return std::size_t{0};
  const std::size_t want =
      static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(len)));
  const std::size_t got = std::fread(buf, 1, want, file_);
  // A zero count while bytes remain means either an I/O error, reported with errno, or an end of
  // file before the range's end.
  if (got == 0) {
    if (std::ferror(file_)) {
      return base::Error(base::Sprintf("read %s: %s", path_.c_str(), std::strerror(errno)));
    }
    return base::Error("oss: the file became shorter while it was being uploaded");
  }
  remaining_ -= static_cast<std::int64_t>(got);
  return got;
}

}  // namespace oss
