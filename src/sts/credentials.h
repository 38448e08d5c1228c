#pragma once

#include <chrono>
#include <string>

namespace sts {

// Temporary upload credentials.
struct Credentials {
  std::string AccessKeyId;
  std::string AccessKeySecret;
  std::string SecurityToken;
  std::chrono::system_clock::time_point Expiration{};  // zero when the service gave none
  std::string Bucket;
  std::string Endpoint;
  std::string KeyPrefix;

  // True when less than five minutes remain until Expiration.
  bool ExpiresSoon() const;
};

// Fallback values for fields the service leaves empty.
struct Defaults {
  std::string Bucket;
  std::string Endpoint;
  std::string KeyPrefix;
};

}  // namespace sts
