/*
 * Checks how upload object keys are rendered. The template's prefix, name, date and timestamp
 * fields are covered, as are the reduction of the name to digits and X, the fallback template, and
 * the date as the local calendar day. renderKeyAt takes the moment explicitly, so date and
 * timestamp come from one reading and the results stay deterministic.
 */
#include "task/keys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>

#include "support/scoped_time_zone.h"

namespace {

using std::chrono::system_clock;

// The template an empty template string falls back to, as the first row of
// TemplateAndPrefixHandling shows.
const char kTemplate[] = "{prefix}/{name}.zip";

// The name keeps only ASCII digits and x/X, upper-cased. When that leaves nothing, the whole name
// is used with the six unsafe characters turned into underscores, so box gives X, my holiday gives
// my_holiday, and full-width digits stay as they are.
TEST(RenderKey, SystemTemplate) {
  struct Case {
    std::string name;
    std::string want;
  } cases[] = {
      {"IMG_0301_042", "images/0301042.zip"},
      {"VID_042", "images/042.zip"},
      {"clip 042", "images/042.zip"},
      {"box", "images/X.zip"},
      {"1x2X3", "images/1X2X3.zip"},
      {"my holiday#1%", "images/1.zip"},
      {"my holiday", "images/my_holiday.zip"},
      {"a/b\\c?d#e%f", "images/a_b_c_d_e_f.zip"},
      {"春节聚会", "images/春节聚会.zip"},
      {"１２３", "images/１２３.zip"},
      {"", "images/.zip"},
      {"{name}", "images/{name}.zip"},
  };
  // A name holding {name} is inserted literally and is not expanded again.
  for (const Case& c : cases) {
    EXPECT_EQ(task::renderKey(kTemplate, "images", c.name), c.want) << c.name;
  }
}

// Fields expand in one pass: {{name}} becomes {042} because only the inner field matches, and
// unknown or unclosed braces stay verbatim. The prefix goes in untouched, even when empty or
// padded, and a field may appear twice.
TEST(RenderKey, TemplateAndPrefixHandling) {
  struct Case {
    std::string tmpl, prefix, name, want;
  } cases[] = {
      {"", "images", "VID_042", "images/042.zip"},
      {kTemplate, "{name}", "VID_042", "{name}/042.zip"},
      {kTemplate, "", "VID_042", "/042.zip"},
      {kTemplate, " up/ ", "VID_042", " up/ /042.zip"},
      {"{{name}}", "p", "VID_042", "{042}"},
      {"{nam}{name}{prefix", "p", "VID_042", "{nam}042{prefix"},
      {"}{", "p", "VID_042", "}{"},
      {"{name}{name}", "p", "7", "77"},
      {"plain", "p", "7", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(task::renderKey(c.tmpl, c.prefix, c.name), c.want) << c.tmpl << " | " << c.prefix;
  }
}

// Builds a time point from a local wall-clock time; tm_isdst -1 lets mktime decide whether
// daylight saving applies.
system_clock::time_point LocalMoment(int year, int month, int day, int hour) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_isdst = -1;
  return system_clock::from_time_t(std::mktime(&tm));
}

TEST(RenderKey, DateAndTimestampFromOneReading) {
  // The extra 750 ms checks that the timestamp is floored to whole seconds.
  const auto now = LocalMoment(2024, 3, 1, 10) + std::chrono::milliseconds(750);
  const std::string seconds =
      std::to_string(std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count());
  EXPECT_EQ(task::renderKeyAt("{prefix}/{date}/{timestamp}-{name}.zip", "images", "VID_042", now),
            "images/2024-03-01/" + seconds + "-042.zip");
}

TEST(RenderKey, TimestampBefore1970HasMinusSign) {
  const system_clock::time_point before{std::chrono::milliseconds(-1500)};
  // -1.5 s gives -2, not -1, so the timestamp floors towards negative infinity rather than
  // truncating.
  EXPECT_EQ(task::renderKeyAt("{timestamp}", "", "", before), "-2");
  EXPECT_EQ(task::renderKeyAt("{timestamp}", "", "", system_clock::time_point{}), "0");
}

// The date is the local calendar day, not the UTC one.
TEST(RenderKey, DateIsLocal) {
  testing_support::ScopedTimeZone tz("CST-8");  // UTC+8, no daylight saving
  // 2024-02-29 18:00 UTC is already 1 March at UTC+8.
  const system_clock::time_point moment{std::chrono::seconds(1709229600)};
  // 1709229600 s is 2024-02-29 18:00 UTC, so a UTC-based date would give 2024-02-29 instead.
  EXPECT_EQ(task::renderKeyAt("{date}", "", "", moment), "2024-03-01");
}

// Only ASCII digits and x/X survive, with x upper-cased. Full-width digits and letters, stray or
// truncated UTF-8 bytes, overlong forms and encoded surrogates add nothing, while ASCII digits
// next to them are kept.
TEST(SanitizeKeyName, KeepsDigitsAndX) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"IMG_0301_042", "0301042"},
      {"xXx", "XXX"},
      {"box", "X"},
      {"", ""},
      {"春节 2024", "2024"},
      {"１２３", ""},
      {"ｘ", ""},
      {"\xff"
       "1\xc3",
       "1"},  // stray bytes dropped, the digit kept
      {"\xe4\xb8"
       "2",
       "2"},             // truncated sequence before a digit
      {"\xc0\xb1", ""},  // overlong form of "1" is no digit
      {"\xed\xa0\x80"
       "9",
       "9"},  // encoded surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(task::sanitizeKeyName(c.name), c.want) << c.name;
  }
}

// Exactly slash, backslash, space, question mark, hash and percent become underscores; other
// punctuation, dots, braces and non-ASCII text pass through.
TEST(Sanitize, ReplacesTheSixCharacters) {
  EXPECT_EQ(task::sanitize("a/b\\c d?e#f%g"), "a_b_c_d_e_f_g");
  EXPECT_EQ(task::sanitize("春节_聚会.mp4!{}"), "春节_聚会.mp4!{}");
  EXPECT_EQ(task::sanitize(""), "");
}

}  // namespace
