#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace oss {

// Standard base64 with padding.
std::string Base64Encode(std::string_view bytes);
// Decodes standard base64; fails on anything else.
base::Result<std::string> Base64Decode(std::string_view text);

// Raw digests.
std::string HmacSha1(std::string_view key, std::string_view message);
std::string Md5(std::string_view bytes);

// Lower-case hexadecimal of raw bytes.
std::string HexLower(std::string_view bytes);

}  // namespace oss
