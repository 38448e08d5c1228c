#include "sts/response.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <limits>

#include "base/strings.h"

namespace sts {
namespace {

// Keeps the keys in the order of the reply, so that of several keys that
// differ only in letter case the last one wins, as it would when they were
// applied one after another.
using Json = nlohmann::ordered_json;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Reads exactly n digits at pos; none when any of them is no digit.
std::optional<int> Digits(std::string_view s, std::size_t pos, std::size_t n) {
  if (pos + n > s.size()) return std::nullopt;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (!IsDigit(s[i])) return std::nullopt;
    v = v * 10 + (s[i] - '0');
  }
  return v;
}

bool At(std::string_view s, std::size_t pos, char c) {
  return pos < s.size() && s[pos] == c;
}

// The value of `key` in obj: the exact key when there is one, else the last
// key that equals it without regard to letter case. Every key that matches
// must pass `typeOk`, used or not, or the reply is malformed.
struct Lookup {
  const Json* value = nullptr;
  bool malformed = false;
};

template <typename TypeOk>
Lookup Find(const Json& obj, std::string_view key, TypeOk typeOk) {
  Lookup out;
  const Json* exact = nullptr;
  const Json* folded = nullptr;
  const std::string lowerKey = base::AsciiLower(key);
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    const std::string& name = it.key();
    if (name.size() != key.size() || base::AsciiLower(name) != lowerKey) continue;
    if (!typeOk(it.value())) {
      out.malformed = true;
      return out;
    }
    if (name == key) {
      exact = &it.value();
    } else {
      folded = &it.value();
    }
  }
  out.value = exact != nullptr ? exact : folded;
  return out;
}

bool TextOrNull(const Json& v) {
  return v.is_string() || v.is_null();
}

// Fills the credential fields of `out` from the keys of `obj`.
bool DecodeCredentials(const Json& obj, Credentials& out) {
  struct TextField {
    std::string_view key;
    std::string Credentials::*member;
  };
  static constexpr TextField kTextFields[] = {
      {"AccessKeyId", &Credentials::AccessKeyId},
      {"AccessKeySecret", &Credentials::AccessKeySecret},
      {"SecurityToken", &Credentials::SecurityToken},
      {"Bucket", &Credentials::Bucket},
      {"Endpoint", &Credentials::Endpoint},
      {"KeyPrefix", &Credentials::KeyPrefix},
  };
  for (const TextField& field : kTextFields) {
    Lookup found = Find(obj, field.key, TextOrNull);
    if (found.malformed) return false;
    if (found.value != nullptr && found.value->is_string()) {
      out.*field.member = found.value->get<std::string>();
    }
  }
  Lookup exp = Find(obj, "Expiration", [](const Json& v) {
    return v.is_null() || (v.is_string() && parseRFC3339(v.get<std::string>()).has_value());
  });
  if (exp.malformed) return false;
  if (exp.value != nullptr && exp.value->is_string()) {
    out.Expiration = *parseRFC3339(exp.value->get<std::string>());
  }
  return true;
}

// A nested credentials object: none when absent or null.
bool DecodeNested(const Json& obj, std::string_view key, std::optional<Credentials>& out) {
  Lookup found = Find(obj, key, [](const Json& v) { return v.is_object() || v.is_null(); });
  if (found.malformed) return false;
  if (found.value == nullptr || found.value->is_null()) return true;
  Credentials creds;
  if (!DecodeCredentials(*found.value, creds)) return false;
  out = std::move(creds);
  return true;
}

}  // namespace

std::optional<std::chrono::system_clock::time_point> parseRFC3339(std::string_view s) {
  using namespace std::chrono;
  // YYYY-MM-DDTHH:MM:SS
  auto year = Digits(s, 0, 4);
  auto month = Digits(s, 5, 2);
  auto day = Digits(s, 8, 2);
  auto hour = Digits(s, 11, 2);
  auto minute = Digits(s, 14, 2);
  auto second = Digits(s, 17, 2);
  if (!year || !month || !day || !hour || !minute || !second) return std::nullopt;
  if (!At(s, 4, '-') || !At(s, 7, '-') || !At(s, 10, 'T') || !At(s, 13, ':') || !At(s, 16, ':')) {
    return std::nullopt;
  }
  const year_month_day ymd{std::chrono::year(*year), std::chrono::month(*month),
                           std::chrono::day(*day)};
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 59) return std::nullopt;

  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (At(s, pos, '.')) {
    ++pos;
    const std::size_t fracStart = pos;
    while (pos < s.size() && IsDigit(s[pos])) {
      if (pos - fracStart < 9) nanos = nanos * 10 + (s[pos] - '0');
      ++pos;
    }
    const std::size_t fracLen = pos - fracStart;
    if (fracLen == 0) return std::nullopt;
    for (std::size_t i = fracLen; i < 9; ++i) nanos *= 10;
  }

  std::int64_t offsetSeconds = 0;
  if (At(s, pos, 'Z')) {
    ++pos;
  } else if (At(s, pos, '+') || At(s, pos, '-')) {
    const int sign = s[pos] == '-' ? -1 : 1;
    auto oh = Digits(s, pos + 1, 2);
    auto om = Digits(s, pos + 4, 2);
    if (!oh || !om || !At(s, pos + 3, ':') || *oh > 23 || *om > 59) return std::nullopt;
    offsetSeconds = sign * (*oh * 3600 + *om * 60);
    pos += 6;
  } else {
    return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;

  const std::int64_t days = sys_days(ymd).time_since_epoch().count();
  const std::int64_t secs = days * 86400 + *hour * 3600 + *minute * 60 + *second - offsetSeconds;
  // The clock cannot hold every year RFC 3339 can name: beyond its range the
  // time saturates rather than overflows.
  constexpr std::int64_t kLimit = duration_cast<seconds>(system_clock::duration::max()).count() - 1;
  if (secs >= kLimit) return system_clock::time_point::max();
  if (secs <= -kLimit) return system_clock::time_point::min();
  return system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(secs) + nanoseconds(nanos)));
}

base::Result<response> decodeResponse(std::string_view body) {
  Json doc = Json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) return base::Error("invalid JSON");
  response out;
  if (doc.is_null()) return out;
  if (!doc.is_object()) return base::Error("reply is not a JSON object");
  if (!DecodeCredentials(doc, out.topLevel) ||
      !DecodeNested(doc, "Credentials", out.Credentials_) || !DecodeNested(doc, "data", out.Data)) {
    return base::Error("reply has a value of the wrong type");
  }
  return out;
}

std::optional<Credentials> pickCreds(const response& resp) {
  if (resp.Credentials_ && !resp.Credentials_->AccessKeyId.empty()) return *resp.Credentials_;
  if (resp.Data && !resp.Data->AccessKeyId.empty()) return *resp.Data;
  if (!resp.topLevel.AccessKeyId.empty()) return resp.topLevel;
  return std::nullopt;
}

std::string ensureScheme(const std::string& endpoint) {
  if (endpoint.empty()) return endpoint;
  const std::string lower = base::AsciiLower(endpoint);
  if (lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0) return endpoint;
  return "https://" + endpoint;
}

}  // namespace sts
