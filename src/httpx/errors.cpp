#include "httpx/errors.h"

#include <string_view>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <cerrno>
#endif

namespace httpx {
namespace {

#ifdef _WIN32
constexpr int kConnRefused = WSAECONNREFUSED;
constexpr int kConnReset = WSAECONNRESET;
constexpr int kNetUnreachable = WSAENETUNREACH;
constexpr int kHostUnreachable = WSAEHOSTUNREACH;
constexpr int kTimedOut = WSAETIMEDOUT;
constexpr int kBrokenPipe = WSAESHUTDOWN;
constexpr int kAddrNotAvail = WSAEADDRNOTAVAIL;
constexpr int kNetDown = WSAENETDOWN;
#else
constexpr int kConnRefused = ECONNREFUSED;
constexpr int kConnReset = ECONNRESET;
constexpr int kNetUnreachable = ENETUNREACH;
constexpr int kHostUnreachable = EHOSTUNREACH;
constexpr int kTimedOut = ETIMEDOUT;
constexpr int kBrokenPipe = EPIPE;
constexpr int kAddrNotAvail = EADDRNOTAVAIL;
constexpr int kNetDown = ENETDOWN;
#endif

constexpr int kAnyErrno = -1;

enum StageMask : unsigned {
  kConnectingOnly = 1u << static_cast<unsigned>(Stage::kConnecting),
  kTlsOnly = 1u << static_cast<unsigned>(Stage::kTlsHandshake),
  kHeadersOnly = 1u << static_cast<unsigned>(Stage::kAwaitingHeaders),
  kBodyOnly = 1u << static_cast<unsigned>(Stage::kReadingBody),
  kAnyStage = kConnectingOnly | kTlsOnly | kHeadersOnly | kBodyOnly,
};

// The one mapping from a libcurl result (and the socket error behind it, and
// the stage it struck in) to an error text. Rows are tried in order; the
// first whose code, errno and stage all fit gives the text. In the text,
// {host} is the host name, {addr} "host:port", {x509} the certificate
// verdict. The wording follows the common Go-style network messages, so that
// each condition carries the phrase the failure classifiers look for.
struct Row {
  CURLcode code;
  int osErrno;
  unsigned stages;
  std::string_view text;
};

constexpr Row kRows[] = {
    // Name resolution.
    {CURLE_COULDNT_RESOLVE_HOST, kAnyErrno, kAnyStage, "dial tcp: lookup {host}: no such host"},

    // Opening the connection.
    {CURLE_COULDNT_CONNECT, kConnRefused, kAnyStage,
     "dial tcp {addr}: connect: connection refused"},
    {CURLE_COULDNT_CONNECT, kNetUnreachable, kAnyStage,
     "dial tcp {addr}: connect: network is unreachable"},
    {CURLE_COULDNT_CONNECT, kNetDown, kAnyStage,
     "dial tcp {addr}: connect: network is unreachable"},
    {CURLE_COULDNT_CONNECT, kHostUnreachable, kAnyStage,
     "dial tcp {addr}: connect: no route to host (host unreachable)"},
    {CURLE_COULDNT_CONNECT, kTimedOut, kAnyStage, "dial tcp {addr}: i/o timeout"},
    {CURLE_COULDNT_CONNECT, kConnReset, kAnyStage,
     "dial tcp {addr}: connect: connection reset by peer"},
    {CURLE_COULDNT_CONNECT, kAddrNotAvail, kAnyStage,
     "dial tcp {addr}: connect: cannot assign requested address"},
    {CURLE_COULDNT_CONNECT, kAnyErrno, kAnyStage, "dial tcp {addr}: connect failed"},

    // Time limits: the connect and handshake limits, and the overall limit
    // of the client (reported against the stage the exchange had reached).
    {CURLE_OPERATION_TIMEDOUT, kAnyErrno, kConnectingOnly, "dial tcp {addr}: i/o timeout"},
    {CURLE_OPERATION_TIMEDOUT, kAnyErrno, kTlsOnly, "net/http: TLS handshake timeout"},
    {CURLE_OPERATION_TIMEDOUT, kAnyErrno, kHeadersOnly,
     "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"},
    {CURLE_OPERATION_TIMEDOUT, kAnyErrno, kBodyOnly,
     "context deadline exceeded (Client.Timeout or context cancellation while reading body)"},

    // TLS. Certificate verdicts carry "x509: " inside the TLS error.
    {CURLE_PEER_FAILED_VERIFICATION, kAnyErrno, kAnyStage,
     "tls: failed to verify certificate: {x509}"},
    {CURLE_SSL_CACERT_BADFILE, kAnyErrno, kAnyStage,
     "tls: failed to verify certificate: x509: failed to load system roots"},
    {CURLE_SSL_ISSUER_ERROR, kAnyErrno, kAnyStage,
     "tls: failed to verify certificate: x509: certificate issuer check failed"},
    {CURLE_SSL_INVALIDCERTSTATUS, kAnyErrno, kAnyStage,
     "tls: failed to verify certificate: x509: certificate status is not good"},
    {CURLE_SSL_CONNECT_ERROR, kConnReset, kAnyStage,
     "tls: handshake failed: read tcp {addr}: connection reset by peer"},
    {CURLE_SSL_CONNECT_ERROR, kAnyErrno, kAnyStage, "tls: handshake failure with {addr}"},
    {CURLE_SSL_CIPHER, kAnyErrno, kAnyStage, "tls: no cipher suite supported by both sides"},
    {CURLE_SSL_CERTPROBLEM, kAnyErrno, kAnyStage, "tls: client certificate problem"},
    {CURLE_SSL_PINNEDPUBKEYNOTMATCH, kAnyErrno, kAnyStage, "tls: pinned public key mismatch"},
    {CURLE_SSL_SHUTDOWN_FAILED, kAnyErrno, kAnyStage, "tls: shutdown failed"},
    {CURLE_SSL_ENGINE_INITFAILED, kAnyErrno, kAnyStage, "tls: engine initialisation failed"},
    {CURLE_USE_SSL_FAILED, kAnyErrno, kAnyStage, "tls: could not be set up"},

    // The connection ending or failing while the exchange runs.
    {CURLE_GOT_NOTHING, kAnyErrno, kAnyStage, "EOF"},
    {CURLE_PARTIAL_FILE, kAnyErrno, kAnyStage, "unexpected EOF"},
    {CURLE_RECV_ERROR, kConnReset, kAnyStage, "read tcp {addr}: read: connection reset by peer"},
    {CURLE_RECV_ERROR, kTimedOut, kAnyStage, "read tcp {addr}: i/o timeout"},
    {CURLE_RECV_ERROR, kAnyErrno, kAnyStage, "unexpected EOF"},
    {CURLE_SEND_ERROR, kConnReset, kAnyStage, "write tcp {addr}: write: connection reset by peer"},
    {CURLE_SEND_ERROR, kBrokenPipe, kAnyStage, "write tcp {addr}: write: broken pipe"},
    {CURLE_SEND_ERROR, kAnyErrno, kAnyStage, "write tcp {addr}: write failed"},
    {CURLE_HTTP2_STREAM, kAnyErrno, kAnyStage, "http2: stream closed before the response ended"},
    {CURLE_HTTP2, kAnyErrno, kAnyStage, "http2: connection error"},
    {CURLE_WEIRD_SERVER_REPLY, kAnyErrno, kAnyStage,
     "net/http: transport connection broken: malformed HTTP response"},

    // The request itself.
    {CURLE_TOO_MANY_REDIRECTS, kAnyErrno, kAnyStage, "stopped after 10 redirects"},
    {CURLE_SEND_FAIL_REWIND, kAnyErrno, kAnyStage,
     "http: the request body cannot be sent again (not rewindable)"},
    {CURLE_UNSUPPORTED_PROTOCOL, kAnyErrno, kAnyStage, "unsupported protocol scheme"},
    {CURLE_URL_MALFORMAT, kAnyErrno, kAnyStage, "invalid URL"},
    {CURLE_OUT_OF_MEMORY, kAnyErrno, kAnyStage, "out of memory"},
};

// OpenSSL's X509_V_ERR_* verdicts (stable numbers) and the words for them.
// 0 with a failed verification means curl's own host-name check failed.
struct X509Row {
  long verdict;
  std::string_view text;
};

constexpr X509Row kX509Rows[] = {
    {0, "x509: certificate is not valid for {host}"},
    {2, "x509: certificate signed by unknown authority"},
    {9, "x509: certificate has expired or is not yet valid"},
    {10, "x509: certificate has expired or is not yet valid"},
    {18, "x509: certificate signed by unknown authority (self-signed certificate)"},
    {19, "x509: certificate signed by unknown authority (self-signed certificate in chain)"},
    {20, "x509: certificate signed by unknown authority"},
    {21, "x509: certificate signed by unknown authority"},
    {23, "x509: certificate has been revoked"},
    {24, "x509: invalid certificate authority"},
    {62, "x509: certificate is not valid for {host}"},
};

std::string_view X509Verdict(long verdict) {
  for (const X509Row& row : kX509Rows) {
    if (row.verdict == verdict) return row.text;
  }
  return "x509: certificate verification failed";
}

void ReplaceAll(std::string& s, std::string_view from, std::string_view to) {
  for (std::size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos)) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
}

}  // namespace

std::string DescribeFailure(const TransferFailure& failure) {
  const unsigned stageBit = 1u << static_cast<unsigned>(failure.stage);
  for (const Row& row : kRows) {
    if (row.code != failure.code) continue;
    if (row.osErrno != kAnyErrno && row.osErrno != failure.osErrno) continue;
    if ((row.stages & stageBit) == 0) continue;
    std::string text(row.text);
    // {x509} first: its own text may hold {host}.
    ReplaceAll(text, "{x509}", X509Verdict(failure.verifyResult));
    ReplaceAll(text, "{host}", failure.host);
    ReplaceAll(text, "{addr}", failure.addr);
    return text;
  }
  return std::string("net/http: ") + curl_easy_strerror(failure.code);
}

}  // namespace httpx
