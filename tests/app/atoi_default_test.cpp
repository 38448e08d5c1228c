/*
 * Checks app::atoiDefault against a table of inputs. Each case gives a text and the value expected
 * with the default -77, so an expected -77 means the text must be rejected. The table covers ASCII
 * and Unicode spaces around the number, signs, both exact int64 limits and one past each, and
 * malformed text such as full-width digits, separators, exponents, hex, invalid UTF-8 and an
 * embedded NUL. A second test checks that the default comes back unchanged across its whole range.
 */
#include "app/atoi_default.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

struct AtoiCase {
  const char* name;
  std::string text;
  std::int64_t want;  // with the default kDef
};

// No valid case parses to -77, so a rejection cannot pass as a successful parse.
constexpr std::int64_t kDef = -77;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

class AtoiDefault : public ::testing::TestWithParam<AtoiCase> {};

TEST_P(AtoiDefault, ParsesOrKeepsTheDefault) {
  const AtoiCase& c = GetParam();
  // The case name and the bracketed text show which row failed, including any spaces hidden around
  // it.
  EXPECT_EQ(app::atoiDefault(c.text, kDef), c.want) << c.name << ": [" << c.text << "]";
}

INSTANTIATE_TEST_SUITE_P(
    Table, AtoiDefault,
    ::testing::Values(AtoiCase{"plain", "8", 8}, AtoiCase{"ascii spaces around", "  8  ", 8},
                      AtoiCase{"tabs and newlines", "\t8\r\n", 8}, AtoiCase{"plus sign", "+8", 8},
                      AtoiCase{"leading zeros", "007", 7}, AtoiCase{"negative", "-3", -3},
                      AtoiCase{"zero", "0", 0}, AtoiCase{"minus zero", "-0", 0},
                      AtoiCase{"ideographic spaces", "\u30008\u3000", 8},
                      AtoiCase{"no-break spaces", "\u00A0+8\u00A0", 8},
                      AtoiCase{"other unicode spaces", "\u2003\u205F12\u2028\u0085", 12},
                      AtoiCase{"largest", "9223372036854775807", kMax},
                      AtoiCase{"smallest", "-9223372036854775808", kMin},
                      AtoiCase{"one past the largest", "9223372036854775808", kDef},
                      AtoiCase{"one past the smallest", "-9223372036854775809", kDef},
                      AtoiCase{"far beyond 64 bits", "123456789012345678901234567890", kDef},
                      AtoiCase{"empty", "", kDef}, AtoiCase{"only spaces", " \u3000 ", kDef},
                      AtoiCase{"sign alone", "-", kDef}, AtoiCase{"two signs", "+-8", kDef},
                      AtoiCase{"space after the sign", "- 8", kDef},
                      AtoiCase{"letters", "abc", kDef}, AtoiCase{"trailing letter", "8a", kDef},
                      AtoiCase{"decimal point", "12.5", kDef},
                      AtoiCase{"grouping comma", "1,000", kDef},
                      AtoiCase{"underscore", "1_000", kDef}, AtoiCase{"exponent", "1e3", kDef},
                      AtoiCase{"hex", "0x10", kDef}, AtoiCase{"full-width digits", "\uFF18", kDef},
                      AtoiCase{"full-width digits with spaces", "\u3000\uFF11\uFF12\u3000", kDef},
                      AtoiCase{"full-width plus", "\uFF0B8", kDef},
                      AtoiCase{"space inside", "1 000", kDef},
                      AtoiCase{"zero-width space is no white space", "\u200B8", kDef},
                      AtoiCase{"invalid UTF-8 before",
                               "\xC2"
                               "8",
                               kDef},
                      AtoiCase{"cut no-break space after", "8\xC2", kDef},
                      AtoiCase{"NUL inside", std::string("8\0", 2), kDef}),
    [](const ::testing::TestParamInfo<AtoiCase>& info) {
      // gtest accepts only letters, digits and underscores in parameter names, so every other
      // character of the case name becomes an underscore: "plus sign" gives plus_sign, and
      // "full-width plus" gives full_width_plus.
      std::string n;
      for (const char* p = info.param.name; *p; ++p)
        n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
      return n;
    });

TEST(AtoiDefaultValue, TheDefaultComesBackUnchanged) {
  // "x" never parses, so each default must come back exactly as given, including both int64
  // extremes, zero and minus one.
  for (std::int64_t def : {kMin, std::int64_t{-1}, std::int64_t{0}, kMax}) {
    EXPECT_EQ(app::atoiDefault("x", def), def);
  }
}

}  // namespace
