#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "base/context.h"
#include "base/result.h"
#include "httpx/client.h"
#include "sts/credentials.h"

namespace sts {

// The credentials client: fetches temporary upload credentials from the
// credentials service, completes empty fields from the defaults and caches
// them until less than five minutes remain before they expire.
class Client {
 public:
  Client(std::string url, std::string method, std::map<std::string, std::string> headers,
         Defaults defaults, std::shared_ptr<httpx::Client> http);

  // The cached credentials while they are fresh, else a new fetch. Calls are
  // serialised and the lock is held across the request, so concurrent
  // callers share one request. Waiting for the lock does not observe ctx;
  // the request does, and a cancellation yields an error that wraps
  // base::Canceled(). The returned record is shared and never changes.
  base::Result<std::shared_ptr<const Credentials>> Get(const base::Context& ctx);

 private:
  const std::string url_;
  const std::string method_;
  const std::map<std::string, std::string> headers_;
  const Defaults defaults_;
  const std::shared_ptr<httpx::Client> http_;
  std::mutex mu_;
  std::shared_ptr<const Credentials> cached_;
};

// The HTTP limit of the credentials request.
inline constexpr std::chrono::seconds kRequestTimeout{15};

// The most bytes of a reply that are read. A credentials reply is a few
// hundred bytes; a longer one is no credentials reply and fails to decode.
inline constexpr std::int64_t kMaxReplyBytes = 1 << 20;

// A client with an empty cache on its own direct HTTP client with the 15 s limit.
std::shared_ptr<Client> NewClient(std::string url, std::string method,
                                  std::map<std::string, std::string> headers, Defaults defaults);

}  // namespace sts
