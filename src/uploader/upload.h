#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "config/config.h"
#include "sts/credentials.h"

namespace uploader {

// Upload progress: bytes sent so far and the file's total size.
using ProgressFn = std::function<void(std::int64_t consumed, std::int64_t total)>;

// Uploads the file as one object, in one request or as a resumable multipart
// upload (checkpoint at filePath + ".cp"). creds and progress may be absent.
// No progress is reported after Upload returns.
base::Status Upload(const base::Context& ctx, std::shared_ptr<const sts::Credentials> creds,
                    const std::string& filePath, const std::string& objectKey,
                    config::UploadConfig cfg, ProgressFn progress);

}  // namespace uploader
