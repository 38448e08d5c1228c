#pragma once

// Pins the TZ variable for the object's life, then puts the earlier value (or
// its absence) back; the C library's local-time conversion follows both.
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace testing_support {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    Set(tz);
  }
  ~ScopedTimeZone() { Set(saved_ ? saved_->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  // nullptr removes the variable.
  static void Set(const char* tz) {
#ifdef _WIN32
    // The C runtime's environment: an empty value removes the variable.
    ::_putenv_s("TZ", tz ? tz : "");
    ::_tzset();
#else
    if (tz) {
      ::setenv("TZ", tz, 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
#endif
  }

  std::optional<std::string> saved_;
};

}  // namespace testing_support
