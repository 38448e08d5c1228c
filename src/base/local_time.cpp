/*
 * Converts a time_t to local calendar fields with each platform's reentrant call, returning none
 * on failure.
 */
#include "base/local_time.h"

namespace base {

std::optional<std::tm> LocalTime(std::time_t t) {
  std::tm local{};
#ifdef _WIN32
  if (localtime_s(&local, &t) != 0) return std::nullopt;
#else
  if (localtime_r(&t, &local) == nullptr) return std::nullopt;
#endif
  return local;
}

}  // namespace base
