#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "sts/credentials.h"

namespace sts {

// The credentials service's reply: the seven credential keys may sit at the
// top level, under "Credentials" or under "data".
struct response {
  Credentials topLevel;
  std::optional<Credentials> Credentials_;  // "Credentials"; none when absent or null
  std::optional<Credentials> Data;          // "data"; none when absent or null
};

// Decodes a reply body. It must be one JSON object (null counts as an empty
// one). Keys match without regard to letter case, an exact match first;
// unknown keys are ignored; a value of the wrong type, or an "Expiration"
// that is neither strict RFC 3339 text nor null, makes the whole reply
// malformed. The error text is the decoder's and is not meant for users.
base::Result<response> decodeResponse(std::string_view body);

// The credentials of the first place that has a non-empty AccessKeyId, in the
// order "Credentials", "data", top level; the record is taken whole.
std::optional<Credentials> pickCreds(const response& resp);

// The endpoint with a scheme: empty stays empty, one that starts with
// "http://" or "https://" (any letter case) stays as it is, anything else
// gets "https://" in front.
std::string ensureScheme(const std::string& endpoint);

// Strict RFC 3339 date-time ("2024-03-01T08:00:00Z", optional fraction,
// "Z" or a numeric offset); none for anything else.
std::optional<std::chrono::system_clock::time_point> parseRFC3339(std::string_view text);

}  // namespace sts
