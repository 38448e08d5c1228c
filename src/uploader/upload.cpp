#include "uploader/upload.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>

#include "base/paths.h"
#include "httpx/client.h"
#include "oss/client.h"
#include "uploader/progress_listener.h"

namespace uploader {
namespace {

constexpr std::int64_t kMiB = std::int64_t{1} << 20;
constexpr std::int64_t kMinPartSize = 102400;
constexpr std::int64_t kFallbackPartSize = 5 * kMiB;

// A setting in MiB as bytes. Values too large for 64 bits saturate instead of
// wrapping around (a huge threshold must not turn negative).
std::int64_t MiBToBytes(std::int64_t mib) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kMiB;
  if (mib > kLimit) return std::numeric_limits<std::int64_t>::max();
  if (mib < -kLimit) return std::numeric_limits<std::int64_t>::min();
  return mib * kMiB;
}

}  // namespace

base::Status Upload(const base::Context& ctx, std::shared_ptr<const sts::Credentials> creds,
                    const std::string& filePath, const std::string& objectKey,
                    config::UploadConfig cfg, ProgressFn progress) {
  if (!creds) return base::Error("STS 凭证为空");

  std::error_code ec;
  const auto size = std::filesystem::file_size(base::ToPath(filePath), ec);
  if (ec) return base::PathError("stat", filePath, ec);
  const auto total = static_cast<std::int64_t>(size);

  // A client of its own for every upload, on a direct HTTP client without an
  // overall limit: a large file may take as long as it takes.
  oss::ClientOptions options;
  options.securityToken = creds->SecurityToken;
  options.httpClient = httpx::NewDirectClient(std::chrono::milliseconds(0));
  auto client = oss::NewClient(creds->Endpoint, creds->AccessKeyId, creds->AccessKeySecret,
                               std::move(options));
  if (!client) return client.error();
  auto bucket = client->Bucket(creds->Bucket);
  if (!bucket) return bucket.error();

  progressListener listener(std::move(progress), total);

  const std::int64_t threshold = MiBToBytes(cfg.MultipartThresholdMB);
  if (threshold <= 0 || total < threshold) {
    oss::PutOptions put;
    put.progress = &listener;
    put.ctx = ctx;
    return bucket->PutObjectFromFile(objectKey, filePath, put);
  }

  std::int64_t partSize = MiBToBytes(cfg.PartSizeMB);
  if (partSize < kMinPartSize) partSize = kFallbackPartSize;
  oss::UploadOptions up;
  // Passed as configured; the client clamps it to 1..100.
  up.routines = static_cast<int>(std::clamp<std::int64_t>(
      cfg.ParallelParts, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  up.checkpoint = true;
  up.checkpointPath = filePath + ".cp";
  up.progress = &listener;
  up.ctx = ctx;
  return bucket->UploadFile(objectKey, filePath, partSize, up);
}

}  // namespace uploader
