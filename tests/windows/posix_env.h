// The POSIX environment calls that the shared tests make (to pin TZ), on the
// C runtime. Forced into every test source of the Windows build.
#pragma once

#ifdef __cplusplus
#include <cstdlib>
#include <ctime>

inline int setenv(const char* name, const char* value, int /*overwrite*/) {
  return ::_putenv_s(name, value);
}

// An empty value removes the variable from the C runtime's environment.
inline int unsetenv(const char* name) {
  return ::_putenv_s(name, "");
}

inline void tzset() {
  ::_tzset();
}
#endif
