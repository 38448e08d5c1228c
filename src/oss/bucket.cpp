/*
 * Sends signed requests for one bucket and turns the answers into results. send signs the call
 * with SignV1, builds an httpx request from the signed headers and the body or body reader,
 * refuses redirects, and maps a non-2xx status to a service error built with the key secret, token
 * and signature handed in; a cut-off body fails even under a 2xx status. PutObjectFromFile streams
 * a file through send in one request while a ProgressReporter sees start, bytes, and then
 * completion or failure.
 */
#include "oss/bucket.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "base/paths.h"
#include "base/strings.h"
#include "oss/file_range.h"
#include "oss/progress_reporter.h"
#include "oss/service_error.h"

namespace oss {

std::string ContentTypeForKey(std::string_view key) {
  const std::string lower = base::AsciiLower(key);
  // Only ".zip" is recognised, without regard to case: "A.ZIP" gives "application/zip", anything
  // else "application/octet-stream".
  auto endsWith = [&](std::string_view suffix) {
    return lower.size() >= suffix.size() &&
           lower.compare(lower.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (endsWith(".zip")) return "application/zip";
  return "application/octet-stream";
}

base::Result<httpx::Response> Bucket::send(const base::Context& ctx, Call call) const {
  SignRequest sign{call.method, name_, call.key, call.query, {}};
  // Content-MD5 and Content-Type go in before signing so that the signature covers them.
  if (!call.contentMd5.empty()) sign.headers.emplace_back("Content-MD5", call.contentMd5);
  if (!call.contentType.empty()) sign.headers.emplace_back("Content-Type", call.contentType);
  SignV1(state_->key, sign, std::chrono::system_clock::now());
  const std::string& authorization = sign.headers.back().second;  // "OSS id:signature"
  // The last signed header is read as the Authorization value and the signature taken after its
  // last ':': "OSS id:abc=" gives "abc=".
  const std::string signature = authorization.substr(authorization.rfind(':') + 1);

  httpx::Request req;
  req.method = call.method;
  req.url = ObjectUrl(state_->endpoint, name_, call.key, call.query);
  req.headers = std::move(sign.headers);
  // With a reader the caller's length is used; otherwise the length is that of the in-memory body.
  req.bodyLength = call.bodyReader ? call.bodyLength : static_cast<std::int64_t>(call.body.size());
  req.body = std::move(call.body);
  req.bodyReader = std::move(call.bodyReader);
  req.bodyRewind = std::move(call.bodyRewind);
  req.onBodyProgress = std::move(call.onBodyProgress);
  // The signature and the security token must never follow a redirect to
  // another host; a redirect comes back as OSS's own error reply instead.
  req.followRedirects = false;
  req.maxBodyBytes = kMaxReplyBytes;

  auto resp = state_->http->Do(ctx, req);
  if (!resp) return resp.error();
  if (resp->status < 200 || resp->status > 299) {
    // The signature is among these as well, since it is valid for this request.
    const std::vector<std::string> secrets = {state_->key.accessKeySecret,
                                              state_->key.securityToken, signature};
    if (resp->bodyError && resp->bodyError->Is(httpx::BodyTooLarge())) {
      // No error document is that long: the start of the body is not taken
      // for one, only the status and the headers are told.
      httpx::Response head;
      // The copy holds only status and headers, so ParseServiceError has no body to read.
      head.status = resp->status;
      head.headers = std::move(resp->headers);
      return base::Error::Wrap(MakeServiceError(ParseServiceError(head), secrets).Text(),
                               *resp->bodyError);
    }
    return MakeServiceError(ParseServiceError(*resp), secrets);
  }
  // Under a 2xx status a cut-off body still fails the call.
  if (resp->bodyError) return *resp->bodyError;
  return resp;
}

base::Status Bucket::PutObjectFromFile(const std::string& key, const std::string& filePath,
                                       const PutOptions& opts) const {
  std::error_code ec;
  // The size is fixed here; the file range below is opened for exactly these bytes and the request
  // declares this length.
  const auto size = std::filesystem::file_size(base::ToPath(filePath), ec);
  if (ec) return base::PathError("stat", filePath, ec);
  const auto total = static_cast<std::int64_t>(size);

  ProgressReporter progress(opts.progress, total);
  // Started comes before the cancellation check, so a listener always sees Started before Failed.
  progress.Started(0);
  if (auto err = opts.ctx.Err()) {
    progress.Failed();
    return *err;
  }
  // Shared because both lambdas copy the pointer, keeping the file open as long as the request
  // holds either of them.
  auto file = std::make_shared<FileRange>();
  if (auto ok = file->Open(filePath, 0, total); !ok) {
    progress.Failed();
    return ok.error();
  }

  Call call;
  call.method = "PUT";
  call.key = key;
  call.contentType = ContentTypeForKey(key);
  call.bodyReader = [file](char* buf, std::size_t len) { return file->Read(buf, len); };
  call.bodyRewind = [file] { return file->Rewind(); };
  call.bodyLength = total;
  // Captures progress by reference, which holds because send returns before progress goes out of
  // scope.
  call.onBodyProgress = [&progress](std::int64_t sent) { progress.Data(sent); };
  auto resp = send(opts.ctx, std::move(call));
  if (!resp) {
    progress.Failed();
    return resp.error();
  }
  progress.Completed();
  return base::Status::Ok();
}

}  // namespace oss
