/*
 * Sends one HTTP request through libcurl and turns the outcome into a Response or an error. Do
 * checks the request, builds the header list, takes a pooled session from the transport, points
 * the easy handle's callbacks at a per-call Exchange, and lets Run drive the multi handle, watch
 * for cancellation and enforce the per-stage time limits. The callbacks fill the Exchange:
 * OnHeader keeps only the final header block, OnWrite collects its body, OnRead and OnSeek feed
 * the request body, and OnPrereq and OnSocketOpened record the stage. Do then reads the socket
 * error and certificate verdict, resets and releases the handle, and returns the response, a
 * response with bodyError, or an error.
 */
#include "httpx/client.h"

#include <curl/curl.h>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <stop_token>
#include <vector>

#include "base/strings.h"
#include "httpx/errors.h"
#include "httpx/request_check.h"
#include "httpx/transport.h"

namespace httpx {
namespace {

using Clock = std::chrono::steady_clock;

// "GET" -> "Get": how error texts name the operation.
std::string OpName(std::string_view method) {
  std::string op = base::AsciiLower(method);
  // Only an ASCII letter in first place is raised to upper case; an empty method gives an empty
  // name.
  if (!op.empty() && op[0] >= 'a' && op[0] <= 'z') op[0] = static_cast<char>(op[0] - 'a' + 'A');
  return op;
}

// The only statuses OnHeader treats as followed redirects; any other 3xx, such as 300 or 304, is
// taken as the final answer.
bool IsFollowedRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// POST, PUT and PATCH go out in upload mode even with an empty body, so they carry a length of 0.
bool NeedsBody(const Request& req) {
  if (req.bodyReader || !req.body.empty()) return true;
  const std::string m = base::AsciiLower(req.method);
  return m == "post" || m == "put" || m == "patch";
}

// Strips only spaces and tabs; it is used on header names, values and folded continuation lines.
std::string_view TrimOws(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// State shared by the libcurl callbacks of one exchange. The callbacks run
// on the thread that calls Do, inside curl_multi_perform.
struct Exchange {
  explicit Exchange(const Request& r) : req(r) {}

  // A reference, so the Exchange must not outlive the Request; Do keeps both on its own stack.
  const Request& req;
  Response resp;
  int status = 0;                // of the header block being read
  bool headersComplete = false;  // the final response's headers are in
  bool requestStarted = false;   // connected (and TLS done); request on its way
  // Atomic because the stop callback in Run may set it from the thread that cancels the context.
  std::atomic<bool> canceled{false};
  bool bodyTooLarge = false;  // the body went past req.maxBodyBytes
  // A failure of the caller's body reader, rewind or progress callback.
  std::optional<base::Error> callbackError;
  // How many bytes of the in-memory body have been handed to libcurl; OnSeek sets it back to 0.
  std::size_t memOffset = 0;
  // How many bytes bodyReader has produced; OnRead stops asking once it reaches bodyLength.
  std::int64_t readTotal = 0;
  // The highest upload count already passed on, so onBodyProgress runs only when the count grows.
  std::int64_t reportedSent = 0;
  // Sockets opened for this exchange, to see when TCP is connected and the
  // TLS handshake starts (libcurl reports neither while it runs).
  std::vector<curl_socket_t> sockets;
  // Set once, the first time a socket is seen connected on an https exchange; the handshake limit
  // counts from here.
  std::optional<std::chrono::steady_clock::time_point> tlsStarted;
};

// libcurl calls this once per header line, including the status line and the blank line that ends
// a block; returning anything but n aborts the transfer.
std::size_t OnHeader(char* data, std::size_t size, std::size_t nitems, void* userdata) {
  auto* x = static_cast<Exchange*>(userdata);
  const std::size_t n = size * nitems;
  try {
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    // Clearing headers and body here means only the last header block survives. For "HTTP/2 200",
    // the space is at index 6, the line's 10 characters are enough, and the status becomes 200.
    if (line.substr(0, 5) == "HTTP/") {
      // A new header block: an interim answer, a redirect or the final one.
      x->resp.headers.clear();
      x->resp.body.clear();
      x->headersComplete = false;
      x->status = 0;
      const std::size_t sp = line.find(' ');
      // A status line too short for three digits leaves the status at 0; a non-digit among them
      // aborts the transfer.
      if (sp != std::string_view::npos && line.size() >= sp + 4) {
        int code = 0;
        for (char c : line.substr(sp + 1, 3)) {
          if (c < '0' || c > '9') return 0;
          code = code * 10 + (c - '0');
        }
        x->status = code;
      }
    } else if (line.empty()) {
      // Interim 1xx blocks and followed redirects leave headersComplete false, so OnWrite drops
      // their bodies. A redirect without a Location value counts as final.
      const bool interim = x->status >= 100 && x->status < 200;
      // A redirect that is not followed is the answer, body included.
      const bool followed = x->req.followRedirects && IsFollowedRedirect(x->status) &&
                            !x->resp.Header("Location").empty();
      if (!interim && !followed) x->headersComplete = true;
    } else if (line.front() == ' ' || line.front() == '\t') {
      // A folded line joins the last header's value with one space; it is dropped when no header
      // has been read yet.
      if (!x->resp.headers.empty()) {
        x->resp.headers.back().second += " ";
        x->resp.headers.back().second += TrimOws(line);
      }
    } else {
      // A line with no colon is skipped.
      const std::size_t colon = line.find(':');
      if (colon != std::string_view::npos) {
        x->resp.headers.emplace_back(std::string(TrimOws(line.substr(0, colon))),
                                     std::string(TrimOws(line.substr(colon + 1))));
      }
    }
  } catch (...) {
    return 0;
  }
  return n;
}

std::size_t OnWrite(char* data, std::size_t size, std::size_t nmemb, void* userdata) {
  auto* x = static_cast<Exchange*>(userdata);
  const std::size_t n = size * nmemb;
  // Bodies of redirects that are followed are not the answer.
  if (!x->headersComplete) return n;
  // The check is written as n > max − size so that size + n cannot overflow. With a limit of 100,
  // 90 bytes held and 20 more arriving, 20 > 10 fails the body and keeps the 90 bytes.
  if (x->req.maxBodyBytes > 0 &&
      static_cast<std::uint64_t>(n) >
          static_cast<std::uint64_t>(x->req.maxBodyBytes) - x->resp.body.size()) {
    x->bodyTooLarge = true;
    return CURL_WRITEFUNC_ERROR;
  }
  try {
    x->resp.body.append(data, n);
  } catch (...) {
    return CURL_WRITEFUNC_ERROR;
  }
  return n;
}

// Exceptions must not pass through libcurl's C frames, so each failure is stored in callbackError
// and the upload is aborted.
std::size_t OnRead(char* buf, std::size_t size, std::size_t nitems, void* userdata) {
  auto* x = static_cast<Exchange*>(userdata);
  const std::size_t len = size * nitems;
  const Request& req = x->req;
  try {
    if (!req.bodyReader) {
      // Returning 0 once memOffset reaches the body's end tells libcurl the upload is complete.
      const std::size_t n = std::min(len, req.body.size() - x->memOffset);
      std::memcpy(buf, req.body.data() + x->memOffset, n);
      x->memOffset += n;
      return n;
    }
    const std::size_t want =
        static_cast<std::size_t>(std::min<std::int64_t>(len, req.bodyLength - x->readTotal));
    // Once bodyLength bytes have been read, the reader is not called again.
    if (want == 0) return 0;
    base::Result<std::size_t> got = req.bodyReader(buf, want);
    if (!got) {
      x->callbackError = got.error();
      return CURL_READFUNC_ABORT;
    }
    if (*got > want) {
      x->callbackError = base::Error("http: body reader returned more bytes than asked for");
      return CURL_READFUNC_ABORT;
    }
    // A reader ending early is an error. With bodyLength 100 and a reader that stops after 60
    // bytes, the text reads "ContentLength=100 with Body length 60".
    if (*got == 0) {
      x->callbackError = base::Error(base::Sprintf("http: ContentLength=%lld with Body length %lld",
                                                   static_cast<long long>(req.bodyLength),
                                                   static_cast<long long>(x->readTotal)));
      return CURL_READFUNC_ABORT;
    }
    x->readTotal += static_cast<std::int64_t>(*got);
    return *got;
  } catch (...) {
    x->callbackError = base::Error("http: body reader failed");
    return CURL_READFUNC_ABORT;
  }
}

// libcurl seeks here to resend the body. Only a rewind to the first byte is supported; a streamed
// body also needs bodyRewind, and readTotal starts over after it.
int OnSeek(void* userdata, curl_off_t offset, int origin) {
  auto* x = static_cast<Exchange*>(userdata);
  if (origin != SEEK_SET || offset != 0) return CURL_SEEKFUNC_CANTSEEK;
  if (!x->req.bodyReader) {
    x->memOffset = 0;
    return CURL_SEEKFUNC_OK;
  }
  if (!x->req.bodyRewind) return CURL_SEEKFUNC_CANTSEEK;
  try {
    if (base::Status st = x->req.bodyRewind(); !st) {
      x->callbackError = st.error();
      return CURL_SEEKFUNC_FAIL;
    }
  } catch (...) {
    x->callbackError = base::Error("http: body rewind failed");
    return CURL_SEEKFUNC_FAIL;
  }
  x->readTotal = 0;
  return CURL_SEEKFUNC_OK;
}

// Any nonzero return makes libcurl abort the transfer, so a cancellation can stop it in the middle
// of curl_multi_perform.
int OnProgress(void* userdata, curl_off_t, curl_off_t, curl_off_t, curl_off_t ulnow) {
  auto* x = static_cast<Exchange*>(userdata);
  if (x->canceled.load()) return 1;
  if (ulnow > x->reportedSent) {
    x->reportedSent = ulnow;
    if (x->req.onBodyProgress) {
      try {
        x->req.onBodyProgress(ulnow);
      } catch (...) {
        x->callbackError = base::Error("http: progress callback failed");
        return 1;
      }
    }
  }
  return 0;
}

// Marks the point where the connection is ready and the request is about to go out, which moves
// CurrentStage to kAwaitingHeaders.
int OnPrereq(void* userdata, char*, char*, int, int) {
  auto* x = static_cast<Exchange*>(userdata);
  x->requestStarted = true;
  return CURL_PREREQFUNC_OK;
}

int OnSocketOpened(void* userdata, curl_socket_t fd, curlsocktype purpose) {
  auto* x = static_cast<Exchange*>(userdata);
#ifndef _WIN32
  // Child processes (FFmpeg) must not inherit the connection.
  ::fcntl(fd, F_SETFD, ::fcntl(fd, F_GETFD) | FD_CLOEXEC);
#endif
  // Only sockets for IP connections are kept for AnySocketConnected.
  if (purpose == CURLSOCKTYPE_IPCXN) {
    try {
      x->sockets.push_back(fd);
    } catch (...) {
      return CURL_SOCKOPT_ERROR;
    }
  }
  return CURL_SOCKOPT_OK;
}

// getpeername succeeds only on a connected socket. A connected socket while the request has not
// started means the TLS handshake is running.
bool AnySocketConnected(const std::vector<curl_socket_t>& sockets) {
  for (curl_socket_t fd : sockets) {
    sockaddr_storage peer{};
#ifdef _WIN32
    int len = sizeof peer;
#else
    socklen_t len = sizeof peer;
#endif
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0) return true;
  }
  return false;
}

struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// For [("a","1"), ("A","2")], the first entry is skipped and only "A: 2" is sent. Surviving
// entries keep their order.
Slist BuildHeaderList(const std::vector<Header>& headers) {
  curl_slist* list = nullptr;
  bool hasExpect = false;
  for (std::size_t i = 0; i < headers.size(); ++i) {
    const std::string& name = headers[i].first;
    const std::string& value = headers[i].second;
    // A later entry of the same name replaces this one.
    const bool replaced =
        std::any_of(headers.begin() + static_cast<std::ptrdiff_t>(i) + 1, headers.end(),
                    [&](const Header& h) { return EqualFoldAscii(h.first, name); });
    if (replaced) continue;
    if (EqualFoldAscii(name, "Expect")) hasExpect = true;
    // "Name;" is libcurl's way of sending a header with an empty value.
    const std::string line = value.empty() ? name + ";" : name + ": " + value;
    list = curl_slist_append(list, line.c_str());
  }
  // libcurl asks for leave to send larger bodies on its own; the client
  // sends "Expect" only when the caller sets it.
  if (!hasExpect) list = curl_slist_append(list, "Expect:");
  return Slist(list);
}

void Configure(CURL* e, const Request& req, Exchange& x, const TransportOptions& opt,
               curl_slist* headers) {
  // The pooled handle may carry a previous request's options and callback pointers; resetting
  // first clears them.
  curl_easy_reset(e);
  curl_easy_setopt(e, CURLOPT_URL, req.url.c_str());
  curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, req.method.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
  // Matches the "stopped after 10 redirects" text that errors.cpp gives CURLE_TOO_MANY_REDIRECTS.
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // Never a proxy, whatever the environment says.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
  // The connect and handshake limits are enforced by Do per stage; this is
  // libcurl's own backstop behind them.
  curl_easy_setopt(
      e, CURLOPT_CONNECTTIMEOUT_MS,
      static_cast<long>((opt.connectTimeout + opt.tlsHandshakeTimeout).count() + 1000));
  curl_easy_setopt(e, CURLOPT_TCP_KEEPALIVE, 1L);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPIDLE, Transport::kKeepAliveSeconds);
  curl_easy_setopt(e, CURLOPT_TCP_KEEPINTVL, Transport::kKeepAliveSeconds);
  curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_2TLS));
  curl_easy_setopt(e, CURLOPT_MAXAGE_CONN, static_cast<long>(Transport::kIdleLifetime.count()));
  curl_easy_setopt(e, CURLOPT_EXPECT_100_TIMEOUT_MS, Transport::kExpectContinueMs);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
#ifdef _WIN32
  curl_easy_setopt(e, CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NATIVE_CA));
#endif
  // Keeps libcurl from using signals for timeouts, which clients running on several threads need.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  // A cancelled name lookup must not wait for the resolver thread.
  curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &x);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &OnWrite);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &x);
  curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(e, CURLOPT_XFERINFODATA, &x);
  curl_easy_setopt(e, CURLOPT_PREREQFUNCTION, &OnPrereq);
  curl_easy_setopt(e, CURLOPT_PREREQDATA, &x);
  curl_easy_setopt(e, CURLOPT_SOCKOPTFUNCTION, &OnSocketOpened);
  curl_easy_setopt(e, CURLOPT_SOCKOPTDATA, &x);

  // Without NOBODY, libcurl would wait for a body that a HEAD answer never carries.
  if (EqualFoldAscii(req.method, "HEAD")) curl_easy_setopt(e, CURLOPT_NOBODY, 1L);
  if (NeedsBody(req)) {
    const curl_off_t length = req.bodyReader ? static_cast<curl_off_t>(req.bodyLength)
                                             : static_cast<curl_off_t>(req.body.size());
    curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
    // A known length lets the body go out with its exact size; OnRead relies on bodyLength for
    // streamed bodies.
    curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, length);
    curl_easy_setopt(e, CURLOPT_READFUNCTION, &OnRead);
    curl_easy_setopt(e, CURLOPT_READDATA, &x);
    curl_easy_setopt(e, CURLOPT_SEEKFUNCTION, &OnSeek);
    curl_easy_setopt(e, CURLOPT_SEEKDATA, &x);
  }
}

// Where the exchange stands; notes when the TLS handshake is first seen.
Stage CurrentStage(Exchange& x, bool tls) {
  // Checked from the latest stage back. The call has a side effect: it stamps tlsStarted the first
  // time it sees a connected socket.
  if (x.headersComplete) return Stage::kReadingBody;
  if (x.requestStarted) return Stage::kAwaitingHeaders;
  if (tls && !x.tlsStarted && AnySocketConnected(x.sockets)) x.tlsStarted = Clock::now();
  return x.tlsStarted ? Stage::kTlsHandshake : Stage::kConnecting;
}

struct RunOutcome {
  bool finished = false;
  CURLcode code = CURLE_OK;
  bool canceled = false;
  std::optional<Stage> limitHit;  // one of the time limits ran out at this stage
};

// Drives the transfer until it ends, the context is cancelled or a time limit
// runs out. A cancellation wakes the poll at once.
RunOutcome Run(Session& s, Exchange& x, const base::Context& ctx, const TransportOptions& opt,
               std::chrono::milliseconds overall, bool tls) {
  RunOutcome out;
  const auto start = Clock::now();
  // A failure to add the handle is reported as CURLE_OUT_OF_MEMORY and runs nothing.
  if (curl_multi_add_handle(s.multi, s.easy) != CURLM_OK) {
    out.finished = true;
    out.code = CURLE_OUT_OF_MEMORY;
    return out;
  }
  {
    // The block ends the stop callback's life before the handle is removed, so a late cancellation
    // cannot wake a multi handle Do has moved on from.
    std::stop_callback onCancel(ctx.Token(), [&] {
      x.canceled = true;
      curl_multi_wakeup(s.multi);
    });
    for (;;) {
      int running = 0;
      if (curl_multi_perform(s.multi, &running) != CURLM_OK) {
        out.finished = true;
        out.code = CURLE_OUT_OF_MEMORY;
        break;
      }
      int queued = 0;
      // Every queued message is drained; only a DONE message marks the transfer finished with its
      // result.
      while (CURLMsg* msg = curl_multi_info_read(s.multi, &queued)) {
        if (msg->msg == CURLMSG_DONE) {
          out.finished = true;
          out.code = msg->data.result;
        }
      }
      if (out.finished) break;
      if (x.canceled) {
        out.canceled = true;
        break;
      }
      const auto now = Clock::now();
      const Stage stage = CurrentStage(x, tls);
      std::optional<Clock::time_point> next;
      auto expired = [&](Clock::time_point deadline, Stage reported) {
        if (now >= deadline) {
          out.limitHit = reported;
          return true;
        }
        if (!next || deadline < *next) next = deadline;
        return false;
      };
      // The overall limit counts from the start of Run and is reported as kAwaitingHeaders for
      // every stage before the body. This picks the "while awaiting headers" text even during
      // connect or TLS.
      if (overall.count() > 0 &&
          expired(start + overall,
                  stage == Stage::kReadingBody ? Stage::kReadingBody : Stage::kAwaitingHeaders)) {
        break;
      }
      // The connect limit also counts from the start of Run, so name lookup falls inside it.
      if (stage == Stage::kConnecting && expired(start + opt.connectTimeout, stage)) break;
      if (stage == Stage::kTlsHandshake &&
          expired(*x.tlsStarted + opt.tlsHandshakeTimeout, stage)) {
        break;
      }
      // While connecting over TLS, look often for the handshake to begin.
      long waitMs = tls && stage == Stage::kConnecting ? 50 : 1000;
      if (next) {
        // Rounding up and clamping keep the wait at least 1 ms. For example, a deadline 30 ms away
        // while connecting over TLS gives min(30, 50) = 30 ms.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*next - now).count();
        waitMs = std::clamp<long>(static_cast<long>(left), 1, waitMs);
      }
      // Returns early on socket activity or on curl_multi_wakeup from the stop callback.
      curl_multi_poll(s.multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
  }
  curl_multi_remove_handle(s.multi, s.easy);
  return out;
}

}  // namespace

Client::Client(std::shared_ptr<Transport> transport, std::chrono::milliseconds timeout)
    : transport_(std::move(transport)), timeout_(timeout) {}

Client::~Client() = default;

base::Result<Response> Client::Do(const base::Context& ctx, const Request& req) {
  // Bad methods, URLs, headers and body lengths fail here, before a connection is taken.
  if (base::Status st = CheckMethod(req.method); !st) return st.error();
  base::Result<Target> target = ParseTarget(req.url);
  if (!target) return target.error();
  if (base::Status st = CheckHeaders(req.headers); !st) return st.error();
  if (req.bodyReader && req.bodyLength < 0) return base::Error("http: negative body length");

  const std::string op = OpName(req.method) + " \"" + target->shown + "\"";
  // A context already done fails without taking a connection.
  if (ctx.Done()) return base::Error::Wrap(op, base::Canceled());

  Slist headers = BuildHeaderList(req.headers);
  Exchange x(req);
  std::unique_ptr<Session> session = transport_->Acquire(target->origin);
  Configure(session->easy, req, x, transport_->options(), headers.get());
  const bool tls = target->scheme == "https";
  const RunOutcome out = Run(*session, x, ctx, transport_->options(), timeout_, tls);

  TransferFailure failure;
  // A limit that Run enforced is reported as a libcurl timeout at the stage it struck, which
  // selects the stage-specific timeout text in DescribeFailure.
  failure.code = out.limitHit ? CURLE_OPERATION_TIMEDOUT : out.code;
  failure.stage = out.limitHit ? *out.limitHit : CurrentStage(x, tls);
  long osErrno = 0;
  // Read before curl_easy_reset, which would otherwise clear them.
  curl_easy_getinfo(session->easy, CURLINFO_OS_ERRNO, &osErrno);
  failure.osErrno = static_cast<int>(osErrno);
  curl_easy_getinfo(session->easy, CURLINFO_SSL_VERIFYRESULT, &failure.verifyResult);
  // The easy handle must not point at this call's header list or exchange.
  curl_easy_reset(session->easy);
  transport_->Release(std::move(session));

  if (out.finished && out.code == CURLE_OK) {
    x.resp.status = x.status;
    return std::move(x.resp);
  }
  // Checked first: when a callback failed, its error explains the abort better than the libcurl
  // code or a cancellation that came later.
  if (x.callbackError) return base::Error::Wrap(op, *x.callbackError);
  if (out.canceled || x.canceled) return base::Error::Wrap(op, base::Canceled());
  // A body cut off at maxBodyBytes still returns the response with its status, headers and the
  // bytes read so far.
  if (x.bodyTooLarge) {
    x.resp.status = x.status;
    x.resp.bodyError = BodyTooLarge();
    return std::move(x.resp);
  }

  failure.host = target->host;
  failure.addr = target->addr;
  base::Error err(DescribeFailure(failure));
  // Once the final headers are in, a failure while reading the body still returns the response,
  // with bodyError set.
  if (failure.stage == Stage::kReadingBody && x.headersComplete) {
    x.resp.status = x.status;
    x.resp.bodyError = err;
    return std::move(x.resp);
  }
  return base::Error::Wrap(op, err);
}

const base::Error& BodyTooLarge() {
  // A function-local static, so every caller gets the same object and can compare against it.
  static const base::Error kErr("http: response body too large");
  return kErr;
}

std::shared_ptr<Client> NewDirectClient(std::chrono::milliseconds timeout) {
  return std::make_shared<Client>(NewDirectTransport(), timeout);
}

}  // namespace httpx
