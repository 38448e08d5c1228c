#pragma once

#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>

#include "base/result.h"

namespace config {

// Settings of the sampled frames.
struct OutputConfig {
  std::int64_t LongEdge = 0;    // frames are scaled down to fit a square of this many pixels
  std::int64_t JpgQuality = 0;  // JPEG quality, 1 to 100
  bool operator==(const OutputConfig&) const = default;
};

// Settings of the upload; passed to the upload by value.
struct UploadConfig {
  std::int64_t MultipartThresholdMB = 0;  // from this many MiB the multipart upload is used
  std::int64_t PartSizeMB = 0;            // size of one part in MiB
  std::int64_t ParallelParts = 0;         // parts uploaded at the same time
  bool operator==(const UploadConfig&) const = default;
};

// The settings record: a plain value, copied freely.
struct Data {
  std::int64_t Concurrency = 0;  // worker threads, read once at start-up
  OutputConfig Output;
  UploadConfig Upload;
  bool operator==(const Data&) const = default;
};

// The thread-safe settings store. It hands out copies and is replaced whole.
class Config {
 public:
  Config(Data data, std::string path) : data_(data), path_(std::move(path)) {}

  Data Snapshot() const;
  // Stores the record unchanged (no defaults merged), then saves.
  base::Status Replace(const Data& data);
  // Writes the whole record to the store's path; a store without a path
  // succeeds without touching the disk.
  base::Status Save() const;

  const std::string& Path() const { return path_; }

 private:
  mutable std::shared_mutex mu_;
  Data data_;
  const std::string path_;
};

Data DefaultData();
// A store of defaults that never writes.
std::unique_ptr<Config> Default();
// Loads "config.yaml" from the per-user folder, writing the defaults on the
// first run. Values of 0 or less in the file are replaced by defaults in memory.
base::Result<std::unique_ptr<Config>> Load();
// The per-user folder "morvalen" under the configuration folder (not created).
base::Result<std::string> appDataDir();
base::Result<std::string> DefaultPath();
Data mergeDefaults(Data d);

// The settings file's text for a record (block YAML, four-space indentation).
std::string encode(const Data& d);

}  // namespace config
