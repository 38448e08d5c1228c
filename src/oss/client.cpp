/*
 * Builds a Client from an endpoint and a key and hands out buckets that share its state. NewClient
 * checks the endpoint before the key id; the secret and token are not checked, so an empty secret
 * is accepted. Without a given HTTP client it makes a direct one with a zero limit.
 */
#include "oss/client.h"

#include "oss/bucket_name.h"

namespace oss {

base::Result<Client> NewClient(std::string_view endpoint, std::string accessKeyId,
                               std::string accessKeySecret, ClientOptions options) {
  auto ep = ParseEndpoint(endpoint);
  if (!ep) return ep.error();
  if (accessKeyId.empty()) return base::Error("oss: access key id is empty");
  auto state = std::make_shared<ClientState>();
  state->endpoint = std::move(*ep);
  state->endpointText = std::string(endpoint);
  state->key = SigningKey{std::move(accessKeyId), std::move(accessKeySecret),
                          std::move(options.securityToken)};
  state->http = options.httpClient ? std::move(options.httpClient)
                                   : httpx::NewDirectClient(std::chrono::milliseconds(0));
  return Client(std::move(state));
}

// The name is checked on each call; every bucket shares the client's state_, so no request is
// made.
base::Result<oss::Bucket> Client::Bucket(std::string_view name) const {
  auto ok = CheckBucketName(name);
  if (!ok) return ok.error();
  return oss::Bucket(state_, std::string(name));
}

}  // namespace oss
