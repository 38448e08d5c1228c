#pragma once

#include <curl/curl.h>

#include <string>

namespace httpx {

// How far an exchange had come when it failed. The same libcurl result means
// different things at different points (a time-out while connecting is a
// dial time-out, while waiting for the answer it is the overall limit).
enum class Stage {
  kConnecting,       // resolving the host and opening the TCP connection
  kTlsHandshake,     // TCP connected, TLS not yet established
  kAwaitingHeaders,  // request on its way, status and headers not complete
  kReadingBody,      // status and headers arrived
};

// What is known about a failed transfer.
struct TransferFailure {
  CURLcode code = CURLE_OK;
  int osErrno = 0;        // CURLINFO_OS_ERRNO: the socket error behind the result
  long verifyResult = 0;  // CURLINFO_SSL_VERIFYRESULT: the X.509 check's verdict
  Stage stage = Stage::kConnecting;
  std::string host;  // as written in the address, without brackets or port
  std::string addr;  // "host:port", the peer the transfer talked to
};

// The error text of a failed transfer. The texts carry the phrases that the
// failure classifiers look for ("connection refused", "no such host",
// "x509: ", "tls: ", "TLS handshake timeout", "i/o timeout", "deadline" with
// "Timeout", "EOF", "connection reset by peer", "unreachable"), never a
// header, a query string or a credential.
std::string DescribeFailure(const TransferFailure& failure);

}  // namespace httpx
