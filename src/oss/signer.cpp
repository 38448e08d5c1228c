/*
 * Computes the OSS V1 signature of a request. StringToSignV1 joins the verb, Content-MD5,
 * Content-Type, the date, the merged and sorted x-oss-* headers and CanonicalizedResource, which
 * keeps only the query parameters in kSubResources. SignatureV1 turns that text into base64
 * HMAC-SHA1. SignV1 adds the date and token headers before building the string, so both are
 * signed, and then appends Authorization.
 */
#include "oss/signer.h"

#include <algorithm>
#include <array>
#include <ctime>
#include <string_view>

#include "base/strings.h"
#include "oss/crypto.h"

namespace oss {
namespace {

// Query parameters that OSS counts as sub-resources in a V1 signature; every
// other parameter (max-parts, part-number-marker, ...) is left out.
constexpr std::array<std::string_view, 27> kSubResources = {
    "acl",
    "append",
    "cors",
    "delete",
    "lifecycle",
    "location",
    "logging",
    "partNumber",
    "position",
    "referer",
    "response-cache-control",
    "response-content-disposition",
    "response-content-encoding",
    "response-content-language",
    "response-content-type",
    "response-expires",
    "restore",
    "security-token",
    "sequential",
    "symlink",
    "tagging",
    "uploadId",
    "uploads",
    "versionId",
    "website",
    "x-oss-process",
    "x-oss-traffic-limit",
};

// The match against the list is exact and case-sensitive, so "partnumber" is not a sub-resource.
bool IsSubResource(std::string_view name) {
  return std::find(kSubResources.begin(), kSubResources.end(), name) != kSubResources.end();
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Header names compare case-insensitively and the first match wins, with its value trimmed of
// spaces and tabs. An absent header gives an empty string, which still leaves its empty line in
// the string to sign.
std::string HeaderValue(const std::vector<httpx::Header>& headers, std::string_view name) {
  const std::string lower = base::AsciiLower(name);
  for (const auto& [n, v] : headers) {
    if (base::AsciiLower(n) == lower) return std::string(Trim(v));
  }
  return {};
}

}  // namespace

std::string HttpDate(std::chrono::system_clock::time_point t) {
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // The calendar fields come from gmtime and the names from fixed tables, so the text is always
  // GMT and never depends on the locale or the local time zone.
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
#ifdef _WIN32
  gmtime_s(&tm, &secs);
#else
  gmtime_r(&secs, &tm);
#endif
  return base::Sprintf("%s, %02d %s %04d %02d:%02d:%02d GMT", kDays[tm.tm_wday], tm.tm_mday,
                       kMonths[tm.tm_mon], tm.tm_year + 1900, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string CanonicalizedResource(std::string_view bucket, std::string_view key,
                                  const std::vector<QueryParam>& query) {
  // With no bucket the resource is "/" and the key is ignored; with a bucket and an empty key it
  // is "/bucket/". Names and values are written raw, unescaped.
  std::string out = "/";
  if (!bucket.empty()) {
    out.append(bucket);
    out.push_back('/');
    out.append(key);
  }
  std::vector<QueryParam> subs;
  for (const auto& param : query) {
    if (IsSubResource(param.first)) subs.push_back(param);
  }
  // Pairs sort by name, then by value. With bucket b and key k, query
  // {{"uploadId","U"},{"max-parts","1000"},{"partNumber","2"}} gives
  // "/b/k?partNumber=2&uploadId=U": max-parts is dropped and partNumber sorts before uploadId.
  std::sort(subs.begin(), subs.end());
  for (std::size_t i = 0; i < subs.size(); ++i) {
    out.push_back(i == 0 ? '?' : '&');
    out.append(subs[i].first);
    if (!subs[i].second.empty()) {
      out.push_back('=');
      out.append(subs[i].second);
    }
  }
  return out;
}

std::string StringToSignV1(const SignRequest& req) {
  std::vector<std::pair<std::string, std::string>> ossHeaders;
  for (const auto& [name, value] : req.headers) {
    std::string lower = base::AsciiLower(name);
    // Names are lowercased before the prefix test, so "X-OSS-Meta-A" counts. Repeated names merge
    // into one line, with their trimmed values joined by commas in the order given.
    if (lower.rfind("x-oss-", 0) != 0) continue;
    auto it = std::find_if(ossHeaders.begin(), ossHeaders.end(),
                           [&](const auto& h) { return h.first == lower; });
    if (it != ossHeaders.end()) {
      it->second += ',';
      it->second += Trim(value);
    } else {
      ossHeaders.emplace_back(std::move(lower), std::string(Trim(value)));
    }
  }
  std::sort(ossHeaders.begin(), ossHeaders.end());

  // An x-oss-date header, when present, fills the date line instead of Date, and it also appears
  // among the x-oss-* lines.
  std::string date = HeaderValue(req.headers, "x-oss-date");
  if (date.empty()) date = HeaderValue(req.headers, "Date");

  std::string out = req.method;
  out += '\n';
  out += HeaderValue(req.headers, "Content-MD5");
  out += '\n';
  out += HeaderValue(req.headers, "Content-Type");
  out += '\n';
  out += date;
  out += '\n';
  for (const auto& [name, value] : ossHeaders) {
    out += name;
    out += ':';
    out += value;
    out += '\n';
  }
  out += CanonicalizedResource(req.bucket, req.key, req.query);
  return out;
}

std::string SignatureV1(std::string_view secret, std::string_view stringToSign) {
  return Base64Encode(HmacSha1(secret, stringToSign));
}

void SignV1(const SigningKey& key, SignRequest& req, std::chrono::system_clock::time_point now,
            DateStyle style) {
  // The date and token headers are appended before StringToSignV1 runs, so the token is signed as
  // an x-oss-* line. Authorization is added last and lacks the x-oss- prefix, so it never enters
  // the signed text.
  req.headers.emplace_back(style == DateStyle::kDate ? "Date" : "x-oss-date", HttpDate(now));
  if (!key.securityToken.empty()) {
    req.headers.emplace_back("x-oss-security-token", key.securityToken);
  }
  const std::string signature = SignatureV1(key.accessKeySecret, StringToSignV1(req));
  req.headers.emplace_back("Authorization", "OSS " + key.accessKeyId + ":" + signature);
}

}  // namespace oss
