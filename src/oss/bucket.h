#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/result.h"
#include "httpx/client.h"
#include "oss/endpoint.h"
#include "oss/progress.h"
#include "oss/signer.h"

namespace oss {

// The most body bytes of an answer that are read. The service answers with
// small XML documents (a page of 1,000 listed parts is some 150 KB); a longer
// answer comes from a broken endpoint and would otherwise be read, into
// memory, for as long as it goes on.
inline constexpr std::int64_t kMaxReplyBytes = std::int64_t{1} << 20;

// What a client and its buckets share.
struct ClientState {
  Endpoint endpoint;
  std::string endpointText;  // as configured, for checkpoints
  SigningKey key;
  std::shared_ptr<httpx::Client> http;
};

struct PutOptions {
  ProgressListener* progress = nullptr;  // may be null; must outlive the call
  base::Context ctx = base::Context::Background();
};

struct UploadOptions {
  // Parts sent at the same time; clamped to 1..100.
  int routines = 1;
  // With a checkpoint file, finished parts are recorded as they complete and
  // a later call for the same file and checkpoint path resumes the upload.
  bool checkpoint = false;
  std::string checkpointPath;
  ProgressListener* progress = nullptr;  // may be null; must outlive the call
  base::Context ctx = base::Context::Background();
};

// A part stored on the service.
struct UploadedPart {
  int number = 0;
  std::string etag;  // as the service returned it, quotes included
  std::int64_t size = 0;
  bool operator==(const UploadedPart&) const = default;
};

// One bucket of a client. Cheap to copy. Errors: the service's refusals in
// the form "oss: service returned error: StatusCode=..., ErrorCode=...,
// ErrorMessage="...", RequestId=..."; transport failures with httpx's texts
// unchanged; a cancellation as an error that wraps base::Canceled(). An
// answer whose body runs past kMaxReplyBytes is cut off and fails the call
// with httpx::BodyTooLarge(); under an error status that error is wrapped in
// the service error told by the status and headers alone (the cut body is
// not read as an error document).
class Bucket {
 public:
  Bucket(std::shared_ptr<const ClientState> state, std::string name)
      : state_(std::move(state)), name_(std::move(name)) {}

  const std::string& Name() const { return name_; }

  // Puts the file as the object in one request, streamed from disk.
  base::Status PutObjectFromFile(const std::string& key, const std::string& filePath,
                                 const PutOptions& opts = {}) const;

  // Uploads the file as a multipart upload of partSize-byte parts. The part
  // size must lie in 102,400 bytes..5 GiB and the file must fit in 10,000
  // parts; otherwise it fails before anything is sent.
  base::Status UploadFile(const std::string& key, const std::string& filePath,
                          std::int64_t partSize, const UploadOptions& opts = {}) const;

  // The single steps of a multipart upload.
  base::Result<std::string> InitiateMultipartUpload(const base::Context& ctx,
                                                    const std::string& key) const;
  // Sends `size` bytes of the file from `offset` as part `number`; returns
  // its ETag. onBodyProgress (may be empty) sees the part's bytes sent.
  base::Result<std::string> UploadPart(const base::Context& ctx, const std::string& key,
                                       const std::string& uploadId, int number,
                                       const std::string& filePath, std::int64_t offset,
                                       std::int64_t size,
                                       std::function<void(std::int64_t)> onBodyProgress) const;
  // Parts must be given in ascending order of their numbers.
  base::Status CompleteMultipartUpload(const base::Context& ctx, const std::string& key,
                                       const std::string& uploadId,
                                       const std::vector<UploadedPart>& parts) const;
  base::Status AbortMultipartUpload(const base::Context& ctx, const std::string& key,
                                    const std::string& uploadId) const;
  // Every part stored so far, in ascending order (all pages).
  base::Result<std::vector<UploadedPart>> ListParts(const base::Context& ctx,
                                                    const std::string& key,
                                                    const std::string& uploadId) const;

 private:
  struct Call {
    std::string method;
    std::string key;
    std::vector<QueryParam> query;
    std::string contentType;
    std::string contentMd5;
    std::string body;
    std::function<base::Result<std::size_t>(char*, std::size_t)> bodyReader;
    std::function<base::Status()> bodyRewind;
    std::int64_t bodyLength = 0;
    std::function<void(std::int64_t)> onBodyProgress;
  };
  base::Result<httpx::Response> send(const base::Context& ctx, Call call) const;

  std::shared_ptr<const ClientState> state_;
  std::string name_;
};

// The object's content type, from the key's extension.
std::string ContentTypeForKey(std::string_view key);

}  // namespace oss
