#pragma once

#include <ctime>
#include <optional>

namespace base {

// The calendar fields of an instant in the local time zone; none when the
// platform cannot convert it (a time far outside its range).
std::optional<std::tm> LocalTime(std::time_t t);

}  // namespace base
