#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"
#include "oss/bucket.h"

namespace oss {

// The record of an unfinished multipart upload, kept in a JSON file beside
// the local file so that a later call can resume it.
struct Checkpoint {
  std::string endpoint;
  std::string bucket;
  std::string key;
  std::string filePath;
  std::int64_t fileSize = 0;
  std::int64_t fileMtimeNs = 0;
  std::int64_t partSize = 0;
  std::string uploadId;
  std::vector<UploadedPart> parts;  // finished parts, ascending
  bool operator==(const Checkpoint&) const = default;
};

// JSON with a self-check over its content, so a torn or edited file is
// recognised and not trusted.
std::string EncodeCheckpoint(const Checkpoint& cp);
base::Result<Checkpoint> DecodeCheckpoint(const std::string& text);

// Reads the file; fails when it is missing, unreadable or not a checkpoint.
base::Result<Checkpoint> LoadCheckpoint(const std::string& path);

// Writes the file atomically: a temporary file beside it, then a rename, so
// an interruption leaves either the old record or the new one.
base::Status SaveCheckpoint(const std::string& path, const Checkpoint& cp);

}  // namespace oss
