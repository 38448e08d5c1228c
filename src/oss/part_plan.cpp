/*
 * Cuts a file into numbered, contiguous parts after checking the part size and the part count
 * limits.
 */
#include "oss/part_plan.h"

#include "base/strings.h"

namespace oss {

base::Result<std::vector<PartSpec>> PlanParts(std::int64_t fileSize, std::int64_t partSize) {
  if (partSize < kMinPartSize || partSize > kMaxPartSize) {
    return base::Error(
        base::Sprintf("oss: invalid part size %lld: a part has between %lld and %lld bytes",
                      static_cast<long long>(partSize), static_cast<long long>(kMinPartSize),
                      static_cast<long long>(kMaxPartSize)));
  }
  if (fileSize < 0) return base::Error("oss: invalid file size");
  // The count rounds up: 250,000 bytes in parts of 102,400 make (250,000 + 102,399) / 102,400 = 3
  // parts. Checking the count before reserve keeps an oversized plan from allocating.
  const std::int64_t count = fileSize == 0 ? 1 : (fileSize + partSize - 1) / partSize;
  if (count > kMaxParts) {
    return base::Error(base::Sprintf(
        "oss: too many parts: %lld bytes in parts of %lld bytes make %lld parts, at most %d are "
        "allowed",
        static_cast<long long>(fileSize), static_cast<long long>(partSize),
        static_cast<long long>(count), kMaxParts));
  }
  std::vector<PartSpec> parts;
  parts.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    const std::int64_t offset = i * partSize;
    // Offsets are i * partSize and the last part takes the remainder, so the example yields sizes
    // 102,400, 102,400 and 45,200 at offsets 0, 102,400 and 204,800. An empty file yields part 1
    // with size 0.
    parts.push_back({static_cast<int>(i + 1), offset, std::min(partSize, fileSize - offset)});
  }
  return parts;
}

}  // namespace oss
