/*
 * Checks a bucket name locally, with no request: length first, then each character, then the two
 * ends. Since the checks run in that order, "A" is refused for its length and "Ab" still for its
 * length, while "ABC" is refused for its characters.
 */
#include "oss/bucket_name.h"

#include "base/strings.h"

namespace oss {

base::Status CheckBucketName(std::string_view name) {
  if (name.size() < 3 || name.size() > 63) {
    return base::Error(base::Sprintf(
        "oss: invalid bucket name: it has %zu characters, a bucket name has 3 to 63", name.size()));
  }
  for (char c : name) {
    // Only ASCII lower-case letters pass, so upper case, '.' and '_' are refused.
    const bool ok = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    if (!ok) {
      return base::Error(
          "oss: invalid bucket name: only lowercase letters, digits and \"-\" are allowed");
    }
  }
  if (name.front() == '-' || name.back() == '-') {
    return base::Error(
        "oss: invalid bucket name: it must begin and end with a lowercase letter or digit");
  }
  return base::Status::Ok();
}

}  // namespace oss
