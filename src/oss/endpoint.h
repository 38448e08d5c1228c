#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "oss/signer.h"

namespace oss {

// An OSS endpoint as configured: scheme, host and optional port.
struct Endpoint {
  std::string scheme;  // "http" or "https"
  std::string host;    // without brackets for IPv6 literals
  std::string port;    // empty when the scheme's default applies
  // IP literals and localhost take the bucket into the path (the local
  // stand-in and private deployments); names take it into the host.
  bool pathStyle = false;

  // host[:port] as written in a URL (IPv6 literals in brackets).
  std::string Authority() const;
};

// Parses "https://oss-cn-hangzhou.aliyuncs.com", "http://127.0.0.1:9000",
// or a bare host (then https). Fails on other schemes, an empty host, or
// characters that do not belong in a host name.
base::Result<Endpoint> ParseEndpoint(std::string_view text);

// Percent-encodes the key's UTF-8 bytes, keeping A-Z a-z 0-9 - . _ ~ and "/".
std::string EscapeKey(std::string_view key);

// The URL of an object (or of the bucket when key is empty), with the query
// parameters in the given order; a parameter with an empty value is written
// bare ("?uploads").
std::string ObjectUrl(const Endpoint& ep, std::string_view bucket, std::string_view key,
                      const std::vector<QueryParam>& query);

}  // namespace oss
