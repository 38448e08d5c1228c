/*
 * Pools libcurl sessions, each carrying at most one cached connection, by origin. Acquire first
 * drops idle sessions older than kIdleLifetime, then hands out the most recently released session
 * for the origin, or a new one; Release stamps the session's idle time and appends it, evicting
 * the oldest past kMaxIdle. Because Release only appends with the current time, idle_ stays
 * ordered by idleSince, which lets expiry remove a prefix. All access to idle_ is under mu_;
 * sessions are destroyed outside it.
 */
#include "httpx/transport.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace httpx {
namespace {

void GlobalInitOnce() {
  static std::once_flag once;
  // curl_global_init must run once per process before handles are made; a failure aborts since no
  // transfer could work.
  std::call_once(once, [] {
    if (curl_global_init(CURL_GLOBAL_ALL) != CURLE_OK) std::abort();
  });
}

}  // namespace

Session::Session() {
  multi = curl_multi_init();
  easy = curl_easy_init();
  if (multi == nullptr || easy == nullptr) std::abort();
  // One cached connection per session; the pool bounds the sessions.
  curl_multi_setopt(multi, CURLMOPT_MAXCONNECTS, 1L);
}

Session::~Session() {
  curl_easy_cleanup(easy);
  curl_multi_cleanup(multi);
}

Transport::Transport(const TransportOptions& options) : options_(options) {
  GlobalInitOnce();
}

Transport::~Transport() = default;

std::unique_ptr<Session> Transport::Acquire(const std::string& origin) {
  std::vector<std::unique_ptr<Session>> expired;
  std::unique_ptr<Session> chosen;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const auto now = std::chrono::steady_clock::now();
    // Idle connections past their lifetime are closed rather than reused.
    auto firstFresh = std::find_if(idle_.begin(), idle_.end(), [&](const auto& s) {
      return now - s->idleSince < kIdleLifetime;
    });
    std::move(idle_.begin(), firstFresh, std::back_inserter(expired));
    idle_.erase(idle_.begin(), firstFresh);
    // Searching from the back picks the matching session released last.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
      if ((*it)->origin == origin) {
        chosen = std::move(*it);
        // std::next(it).base() is the forward iterator to the element it points at.
        idle_.erase(std::next(it).base());
        break;
      }
    }
  }
  // Cleanup closes sockets: done outside the lock.
  expired.clear();
  if (!chosen) chosen = std::make_unique<Session>();
  // Set on reused and new sessions alike, so the session records where its connection will lead
  // once released.
  chosen->origin = origin;
  return chosen;
}

void Transport::Release(std::unique_ptr<Session> session) {
  std::unique_ptr<Session> evicted;
  {
    std::lock_guard<std::mutex> lock(mu_);
    session->idleSince = std::chrono::steady_clock::now();
    idle_.push_back(std::move(session));
    if (idle_.size() > kMaxIdle) {
      // evicted is declared outside the locked block, so the oldest session is destroyed and its
      // socket closed after the lock is released.
      evicted = std::move(idle_.front());
      idle_.erase(idle_.begin());
    }
  }
}

std::shared_ptr<Transport> NewTransport(const TransportOptions& options) {
  return std::make_shared<Transport>(options);
}

std::shared_ptr<Transport> NewDirectTransport() {
  return NewTransport(TransportOptions{});
}

}  // namespace httpx
