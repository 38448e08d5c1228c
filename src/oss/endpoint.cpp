/*
 * Turns a configured endpoint text into an Endpoint and builds request URLs from it. ParseEndpoint
 * splits off the scheme, authority and port and checks each one. It gives path style to bracketed
 * IPv6 literals, localhost and dotted IPv4 addresses. ObjectUrl then places the bucket either in
 * the path or in front of the host, using Authority for host and port and the private Escape for
 * the key and the query. EscapeKey keeps slashes so a key's segments stay path segments, while
 * query names and values have "/" percent-encoded as well.
 */
#include "oss/endpoint.h"

#include <cctype>

#include "base/strings.h"

namespace oss {
namespace {

bool IsUnreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

// Percent-encodes each byte that IsUnreserved rejects, as upper-case hex of the high and then the
// low nibble: a space (0x20) becomes "%20", and with keepSlash false "/" becomes "%2F". Bytes are
// handled one at a time, so a multi-byte UTF-8 character yields one escape per byte.
std::string Escape(std::string_view s, bool keepSlash) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    if (IsUnreserved(c) || (keepSlash && c == '/')) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool IsIPv4(std::string_view host) {
  int parts = 0;
  std::size_t i = 0;
  while (i <= host.size()) {
    std::size_t j = host.find('.', i);
    if (j == std::string_view::npos) j = host.size();
    std::string_view part = host.substr(i, j - i);
    if (part.empty() || part.size() > 3) return false;
    int value = 0;
    for (char c : part) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return false;
      value = value * 10 + (c - '0');
    }
    if (value > 255) return false;
    ++parts;
    i = j + 1;
  }
  return parts == 4;
}

base::Error InvalidEndpoint(std::string_view text) {
  return base::Error(
      base::Sprintf("oss: invalid endpoint \"%.*s\"", static_cast<int>(text.size()), text.data()));
}

}  // namespace

std::string Endpoint::Authority() const {
  // For a parsed Endpoint a colon in host can only come from a bracketed literal, since the
  // unbracketed branch cuts the host at its first colon; host "::1" with port "9000" gives
  // "[::1]:9000".
  std::string out = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  if (!port.empty()) out += ":" + port;
  return out;
}

base::Result<Endpoint> ParseEndpoint(std::string_view text) {
  Endpoint ep;
  std::string_view rest = text;
  const std::size_t schemeEnd = rest.find("://");
  if (schemeEnd == std::string_view::npos) {
    ep.scheme = "https";
  } else {
    ep.scheme = base::AsciiLower(rest.substr(0, schemeEnd));
    rest.remove_prefix(schemeEnd + 3);
    if (ep.scheme != "http" && ep.scheme != "https") return InvalidEndpoint(text);
  }
  // Everything after the authority (a trailing "/" as people often write
  // it) is ignored: requests always go to the root of the endpoint.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  bool hasPort = false;
  // Bracketed form: the host is the text between the brackets, limited to hex digits, colons and
  // dots, and anything after "]" must be ":port". "[]" leaves an empty host and is rejected below.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return InvalidEndpoint(text);
    ep.host = std::string(rest.substr(1, close - 1));
    rest.remove_prefix(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return InvalidEndpoint(text);
      hasPort = true;
      ep.port = std::string(rest.substr(1));
    }
    for (char c : ep.host) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') {
        return InvalidEndpoint(text);
      }
    }
    ep.pathStyle = true;
  } else {
    // Only the first colon splits host from port, so "a:1:2" yields port "1:2", which then fails
    // the digit check.
    const std::size_t colon = rest.find(':');
    ep.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
      hasPort = true;
      ep.port = std::string(rest.substr(colon + 1));
    }
    for (char c : ep.host) {
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.' && c != '_') {
        return InvalidEndpoint(text);
      }
    }
    const std::string lower = base::AsciiLower(ep.host);
    ep.host = lower;
    ep.pathStyle = lower == "localhost" || IsIPv4(lower);
  }
  if (ep.host.empty()) return InvalidEndpoint(text);
  // A written port must be one to five digits with a value from 1 to 65535, which also keeps the
  // long from overflowing. A trailing ":" with nothing after it is rejected, while no colon at all
  // leaves port empty. The port text is stored as written, so "00080" keeps its zeros.
  if (hasPort) {
    if (ep.port.empty() || ep.port.size() > 5) return InvalidEndpoint(text);
    long port = 0;
    for (char c : ep.port) {
      if (!std::isdigit(static_cast<unsigned char>(c))) return InvalidEndpoint(text);
      port = port * 10 + (c - '0');
    }
    if (port == 0 || port > 65535) return InvalidEndpoint(text);
  }
  return ep;
}

std::string EscapeKey(std::string_view key) {
  return Escape(key, true);
}

std::string ObjectUrl(const Endpoint& ep, std::string_view bucket, std::string_view key,
                      const std::vector<QueryParam>& query) {
  std::string url = ep.scheme + "://";
  if (ep.pathStyle || bucket.empty()) {
    url += ep.Authority();
    url += "/";
    if (!bucket.empty()) {
      url.append(bucket);
      url += "/";
    }
  } else {
    url.append(bucket);
    url += ".";
    url += ep.Authority();
    url += "/";
  }
  url += EscapeKey(key);
  // Query names and values are escaped with "/" encoded too, so a value "a/b" is written "a%2Fb".
  for (std::size_t i = 0; i < query.size(); ++i) {
    url += i == 0 ? '?' : '&';
    url += Escape(query[i].first, false);
    if (!query[i].second.empty()) {
      url += '=';
      url += Escape(query[i].second, false);
    }
  }
  return url;
}

}  // namespace oss
