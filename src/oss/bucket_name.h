#pragma once

#include <string_view>

#include "base/result.h"

namespace oss {

// The local bucket-name check: 3 to 63 characters of a-z, 0-9 and "-",
// beginning and ending with a letter or digit. The error names the rule
// broken but not the name itself, so that nothing a user typed into a bucket
// name can read like another failure to whoever searches the text; it carries
// no service error code either.
base::Status CheckBucketName(std::string_view name);

}  // namespace oss
