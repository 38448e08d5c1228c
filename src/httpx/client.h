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
  // Optional: restarts `bodyReader` from its first byte, so that the body can
  // be sent again (a redirect, or a retry on a fresh connection). Without it
  // a streamed body that has to be resent fails the request.
  std::function<base::Status()> bodyRewind;
  // Redirects are followed (up to 10) unless this is false; requests that
  // carry credentials in their headers turn it off, so that a redirect can
  // never hand those headers to another host. A redirect is then returned
  // as the response itself.
  bool followRedirects = true;
  // The most body bytes of the response that are read (0 = no limit). A
  // longer body stops being read there: the connection is dropped and the
  // response comes back with `bodyError` set to BodyTooLarge().
  std::int64_t maxBodyBytes = 0;

  void SetHeader(std::string name, std::string value);
};

struct Response {
  int status = 0;
  std::vector<httpx::Header> headers;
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

// The time limits of a transport. The direct transport uses these defaults;
// other values are for tests that cannot wait that long.
struct TransportOptions {
  std::chrono::milliseconds connectTimeout{30000};
  std::chrono::milliseconds tlsHandshakeTimeout{10000};
};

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
  // wraps base::Canceled(), also while the body is being read. A request that
  // cannot be built (bad method or URL) fails before anything is sent. Any
  // other failure after the status and headers arrived (the connection cut,
  // the overall limit) returns the response with `bodyError` set.
  base::Result<Response> Do(const base::Context& ctx, const Request& req);

 private:
  std::shared_ptr<Transport> transport_;
  std::chrono::milliseconds timeout_;
};

// The body error of a response whose body went past the request's
// maxBodyBytes: "http: response body too large".
const base::Error& BodyTooLarge();

// Checks the method and the address and returns a request for them, or the
// reason it cannot be built (a method that is no HTTP token, an address that
// does not parse, a scheme other than http/https, no host).
base::Result<Request> NewRequest(std::string method, std::string url);

std::shared_ptr<Transport> NewDirectTransport();
std::shared_ptr<Transport> NewTransport(const TransportOptions& options);
std::shared_ptr<Client> NewDirectClient(std::chrono::milliseconds timeout);

}  // namespace httpx
