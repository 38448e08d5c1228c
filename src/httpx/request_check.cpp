/*
 * Checks and takes apart request addresses, methods and headers before a request is built.
 * ParseTarget first checks the scheme itself, then lets libcurl's URL parser split the address,
 * and derives the peer address, the origin used to match idle connections, and a display form
 * built only from scheme, host, written port and path. NewRequest runs the method check and
 * ParseTarget but keeps only the raw method and URL, so the Target is discarded and must be parsed
 * again where it is needed. SetHeader and Response::Header match header names without regard to
 * ASCII case.
 */
#include "httpx/request_check.h"

#include <curl/curl.h>

#include <memory>

#include "base/strings.h"

namespace httpx {
namespace {

// Accepts the token characters: digits, ASCII letters and the listed punctuation. OR-ing with 0x20
// folds 'A'..'Z' onto 'a'..'z', so one range test covers both cases and no other byte lands in
// that range. Bytes above 0x7F are refused.
bool IsTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

bool IsToken(std::string_view s) {
  // An empty string is not a token, so an empty method or header name is refused.
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (!IsTokenChar(c)) return false;
  }
  return true;
}

// The address cut before anything that may hold a secret, for texts about an
// address that did not even parse.
std::string ShownUnparsed(const std::string& url) {
  std::string shown = url.substr(0, url.find_first_of("?#"));
  const std::size_t schemeEnd = shown.find("://");
  const std::size_t authStart = schemeEnd == std::string::npos ? 0 : schemeEnd + 3;
  const std::size_t at = shown.find('@', authStart);
  if (at != std::string::npos && shown.find('/', authStart) > at) {
    shown.erase(authStart, at + 1 - authStart);
  }
  return shown;
}

struct UrlDeleter {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct CurlStringDeleter {
  void operator()(char* s) const { curl_free(s); }
};

// An empty result means either that the part is absent or that libcurl failed; callers cannot tell
// the two apart. The returned std::string is built from raw before owned frees libcurl's copy.
std::string GetPart(CURLU* u, CURLUPart part, unsigned flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(u, part, &raw, flags) != CURLUE_OK || raw == nullptr) return "";
  std::unique_ptr<char, CurlStringDeleter> owned(raw);
  return raw;
}

}  // namespace

bool EqualFoldAscii(std::string_view a, std::string_view b) {
  // Comparing sizes first skips lowering both strings when the lengths already differ.
  return a.size() == b.size() && base::AsciiLower(a) == base::AsciiLower(b);
}

base::Result<Target> ParseTarget(const std::string& url) {
  const std::size_t schemeEnd = url.find("://");
  const std::string scheme =
      schemeEnd == std::string::npos ? "" : base::AsciiLower(url.substr(0, schemeEnd));
  if (scheme != "http" && scheme != "https") {
    return base::Error(base::Sprintf("unsupported protocol scheme \"%s\"", scheme.c_str()));
  }
  std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
  if (!u) return base::Error("out of memory");
  const CURLUcode rc = curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0);
  // Gives the same text as an empty host below, so both ways of lacking a host read alike.
  if (rc == CURLUE_NO_HOST) return base::Error("http: no Host in request URL");
  if (rc != CURLUE_OK) {
    return base::Error(
        base::Sprintf("parse \"%s\": %s", ShownUnparsed(url).c_str(), curl_url_strerror(rc)));
  }
  Target t;
  t.scheme = scheme;
  std::string host = GetPart(u.get(), CURLUPART_HOST);
  if (host.empty()) return base::Error("http: no Host in request URL");
  const std::string port = GetPart(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  t.addr = host + ":" + port;
  // Brackets come off only for host; addr and origin keep them, as "[::1]:8080" needs them to
  // separate the port.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  t.host = host;
  t.origin = scheme + "://" + t.addr;
  const std::string explicitPort = GetPart(u.get(), CURLUPART_PORT);
  std::string path = GetPart(u.get(), CURLUPART_PATH);
  // The host is fetched again here because the local copy has had its IPv6 brackets removed.
  t.shown = scheme + "://" + GetPart(u.get(), CURLUPART_HOST) +
            (explicitPort.empty() ? "" : ":" + explicitPort) + path;
  return t;
}

base::Status CheckMethod(std::string_view method) {
  if (!IsToken(method)) {
    return base::Error(base::Sprintf("net/http: invalid method \"%.*s\"",
                                     static_cast<int>(method.size()), method.data()));
  }
  return base::Status::Ok();
}

// Stops at the first bad header. Values are refused only for CR, LF or NUL; other control bytes
// pass.
base::Status CheckHeaders(const std::vector<Header>& headers) {
  for (const auto& [name, value] : headers) {
    if (!IsToken(name)) {
      return base::Error("net/http: invalid header field name");
    }
    for (unsigned char c : value) {
      if (c == '\r' || c == '\n' || c == '\0') {
        return base::Error(
            base::Sprintf("net/http: invalid header field value for \"%s\"", name.c_str()));
      }
    }
  }
  return base::Status::Ok();
}

// Every existing header of that name, in any case, is removed and the new one appended, so it ends
// up once and last. erase returns the following element, which is why the iterator is not advanced
// after a removal.
void Request::SetHeader(std::string name, std::string value) {
  for (auto it = headers.begin(); it != headers.end();) {
    it = EqualFoldAscii(it->first, name) ? headers.erase(it) : it + 1;
  }
  headers.emplace_back(std::move(name), std::move(value));
}

// The first match wins; a missing header and one with an empty value both give "".
std::string Response::Header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (EqualFoldAscii(n, name)) return v;
  }
  return "";
}

base::Result<Request> NewRequest(std::string method, std::string url) {
  if (auto st = CheckMethod(method); !st) return st.error();
  if (auto target = ParseTarget(url); !target) return target.error();
  Request req;
  req.method = std::move(method);
  req.url = std::move(url);
  return req;
}

}  // namespace httpx
