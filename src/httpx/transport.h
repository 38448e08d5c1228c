#pragma once

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "httpx/client.h"

namespace httpx {

// One libcurl multi handle with its easy handle. The multi handle owns the
// connection cache, so a session keeps at most one idle connection: the one
// its last request used. A session is used by one request at a time.
struct Session {
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  // "scheme://host:port" of the last request, whose connection may be idle here.
  std::string origin;
  std::chrono::steady_clock::time_point idleSince;
};

class Transport {
 public:
  explicit Transport(const TransportOptions& options);
  ~Transport();
  Transport(const Transport&) = delete;
  Transport& operator=(const Transport&) = delete;

  const TransportOptions& options() const { return options_; }

  // A session for a request to `origin`: preferably one whose idle
  // connection leads there, else a fresh one.
  std::unique_ptr<Session> Acquire(const std::string& origin);
  // Hands a session back for reuse after a request.
  void Release(std::unique_ptr<Session> session);

  static constexpr std::size_t kMaxIdle = 100;
  static constexpr std::chrono::seconds kIdleLifetime{90};
  static constexpr long kKeepAliveSeconds = 30;
  static constexpr long kExpectContinueMs = 1000;

 private:
  TransportOptions options_;
  std::mutex mu_;
  std::vector<std::unique_ptr<Session>> idle_;  // oldest first
};

}  // namespace httpx
