#pragma once

#include <cstdint>
#include <string_view>

namespace app {

// The value of a typed integer, or def when the text is not one. Unicode
// white space at both ends is ignored (the ideographic and no-break spaces
// included); what remains must be an optional "+" or "-" and one or more
// ASCII digits within the signed 64-bit range.
std::int64_t atoiDefault(std::string_view text, std::int64_t def);

}  // namespace app
