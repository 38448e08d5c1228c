#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "httpx/client.h"
#include "oss/bucket.h"

namespace oss {

struct ClientOptions {
  // The STS security token that goes with a temporary key (may be empty).
  std::string securityToken;
  // Sends every request of the client and of its buckets. When absent, a
  // direct client without an overall time limit is made.
  std::shared_ptr<httpx::Client> httpClient;
};

// An OSS client for one endpoint and one key. Cheap to copy; copies share
// the HTTP client.
class Client {
 public:
  // The bucket of that name, after the local name check (no request is
  // made). The error of a bad name carries no service error code.
  base::Result<oss::Bucket> Bucket(std::string_view name) const;

 private:
  friend base::Result<Client> NewClient(std::string_view, std::string, std::string, ClientOptions);
  explicit Client(std::shared_ptr<const ClientState> state) : state_(std::move(state)) {}
  std::shared_ptr<const ClientState> state_;
};

// A client for the endpoint ("https://oss-cn-hangzhou.aliyuncs.com",
// "http://127.0.0.1:9000"; a bare host means https) with the access key.
// Fails on a malformed endpoint or an empty access key identifier.
base::Result<Client> NewClient(std::string_view endpoint, std::string accessKeyId,
                               std::string accessKeySecret, ClientOptions options = {});

}  // namespace oss
