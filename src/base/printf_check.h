#pragma once

// Marks a printf-style function so that GCC and clang check its arguments
// against the format; compilers without the attribute (MSVC) take nothing.
#if defined(__GNUC__) || defined(__clang__)
#define BRISQUEL_PRINTF_CHECK(format_index, first_arg) \
  __attribute__((format(printf, format_index, first_arg)))
#else
#define BRISQUEL_PRINTF_CHECK(format_index, first_arg)
#endif
