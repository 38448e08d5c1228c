#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "httpx/client.h"

namespace oss {

// The key material a request is signed with. Never written to a log or an
// error text.
struct SigningKey {
  std::string accessKeyId;
  std::string accessKeySecret;
  std::string securityToken;  // empty for long-term keys
};

using QueryParam = std::pair<std::string, std::string>;

// What the V1 signature covers of one request.
struct SignRequest {
  std::string method;
  std::string bucket;  // empty for service-level requests
  std::string key;     // raw UTF-8, empty for bucket-level requests
  // Every query parameter, raw; only OSS sub-resources are signed.
  std::vector<QueryParam> query;
  // Content-Type, Content-MD5, Date and x-oss-* headers as they will be sent.
  std::vector<httpx::Header> headers;
};

// Where the request time goes: the Date header (this client's choice) or an
// x-oss-date header (the way some SDKs do it; the signature then covers both).
enum class DateStyle { kDate, kOssDate };

// "Mon, 15 Jan 2024 08:30:00 GMT", independent of the locale.
std::string HttpDate(std::chrono::system_clock::time_point t);

// "/bucket/key?subresources" with the key raw and sub-resources sorted.
std::string CanonicalizedResource(std::string_view bucket, std::string_view key,
                                  const std::vector<QueryParam>& query);

// VERB, Content-MD5, Content-Type, date, canonical x-oss-* headers, resource.
std::string StringToSignV1(const SignRequest& req);

// Base64(HMAC-SHA1(secret, stringToSign)).
std::string SignatureV1(std::string_view secret, std::string_view stringToSign);

// Adds the date header, x-oss-security-token (when the key has one) and
// Authorization to req.headers.
void SignV1(const SigningKey& key, SignRequest& req, std::chrono::system_clock::time_point now,
            DateStyle style = DateStyle::kDate);

}  // namespace oss
