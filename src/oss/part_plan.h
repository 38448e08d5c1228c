#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"

namespace oss {

inline constexpr std::int64_t kMinPartSize = 102400;
inline constexpr std::int64_t kMaxPartSize = 5LL << 30;  // 5 GiB
inline constexpr int kMaxParts = 10000;

struct PartSpec {
  int number = 0;  // 1-based
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// Cuts a file of fileSize bytes into parts of partSize bytes (the last one
// shorter). An empty file is one empty part. Fails when the part size is
// outside 102,400 bytes..5 GiB or the file would need more than 10,000 parts.
base::Result<std::vector<PartSpec>> PlanParts(std::int64_t fileSize, std::int64_t partSize);

}  // namespace oss
