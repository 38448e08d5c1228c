#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "httpx/client.h"

namespace oss {

// What OSS said about a refused request.
struct ServiceErrorInfo {
  int statusCode = 0;
  std::string code;  // "AccessDenied", "NoSuchBucket", ...
  std::string message;
  std::string requestId;
};

// Reads the <Error> document of a refused request: from the body, else from
// the base64 x-oss-err header of a bodiless answer, else only the status and
// the x-oss-request-id header.
ServiceErrorInfo ParseServiceError(const httpx::Response& resp);

// "oss: service returned error: StatusCode=%d, ErrorCode=%s,
// ErrorMessage="%s", RequestId=%s". Any occurrence of a text in `secrets`
// (the key's secret, the token, a signature a server might echo) is masked.
base::Error MakeServiceError(const ServiceErrorInfo& info, const std::vector<std::string>& secrets);

// Replaces every occurrence of each non-empty text in `secrets` with "***".
std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets);

}  // namespace oss
