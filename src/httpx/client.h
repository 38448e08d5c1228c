#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/result.h"

namespace httpx {

using Header = std::pair<std::string, std::string>;

// One HTTP request. The body is either `body` (in memory) or, when
// `bodyReader` is set, streamed from it: the reader fills up to `len` bytes
// and returns how many it wrote (0 at the end) or an error. `bodyLength`
// must then give the exact number of bytes it will produce.
struct Request {
  std::string method = "GET";
  std::string url;
  // Sent in order; a later entry replaces an earlier one of the same name
  // (names compared without regard to case).
  std::vector<Header> headers;
  std::string body;
  std::function<base::Result<std::size_t>(char* buf, std::size_t len)> bodyReader;
  std::int64_t bodyLength = 0;
  // Called on the sending thread with the number of body bytes sent so far,
  // each time that number grows.
  std::function<void(std::int64_t sent)> onBodyProgress;

  void SetHeader(std::string name, std::string value);
};

struct Response {
  int status = 0;
  std::vector<Header> headers;
  std::string body;
  // Set when the status and headers arrived but reading the body failed:
  // `body` then holds what was read before the failure.
  std::optional<base::Error> bodyError;

  // The first header of that name (compared without regard to case), or "".
  std::string Header(std::string_view name) const;
};

// A transport: the connection pool and its fixed settings (no proxy, 30 s
// connect limit, 30 s keep-alive, HTTP/2 on TLS, at most 100 idle
// connections, 90 s idle lifetime, 10 s TLS handshake limit, 1 s
// expect-continue wait, TLS verified against the system's store).
class Transport;

// An HTTP client: a transport plus an overall time limit covering the whole
// exchange up to the end of the body (0 = none). Safe to use from several
// threads at once. Two clients share no connections.
class Client {
 public:
  Client(std::shared_ptr<Transport> transport, std::chrono::milliseconds timeout);
  ~Client();

  // Sends the request and reads the whole response. Errors carry the texts of
  // errors.h (for instance "connection refused", "i/o timeout"). A
  // cancellation of ctx aborts the transfer at once and yields an error that
  // wraps base::Canceled(). A request that cannot be built (bad method or
  // URL) fails before anything is sent.
  base::Result<Response> Do(const base::Context& ctx, const Request& req);

 private:
  std::shared_ptr<Transport> transport_;
  std::chrono::milliseconds timeout_;
};

std::shared_ptr<Transport> NewDirectTransport();
std::shared_ptr<Client> NewDirectClient(std::chrono::milliseconds timeout);

}  // namespace httpx
