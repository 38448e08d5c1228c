/*
 * Tests the credential-reply helpers: parseRFC3339 turns an RFC 3339 UTC or offset timestamp into
 * a time_point, decodeResponse reads a JSON reply into three optional places (top level,
 * Credentials_, Data), pickCreds chooses one of those records, Credentials::ExpiresSoon compares
 * an expiry with the current time, and ensureScheme puts a scheme on an endpoint. Together they
 * cover the path from a raw reply body to one credential record with a parsed expiry and a usable
 * endpoint URL.
 */
#include "sts/response.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "sts/credentials.h"

namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// Builds an exact UTC instant from civil fields by counting days to the date and adding the time
// of day, so Utc(2024, 3, 1, 8, 0, 0) is 08:00:00 on that day with no time zone involved.
sys_seconds Utc(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  return sys_days(year(y) / mo / d) + hours(h) + minutes(mi) + seconds(s);
}

// An offset names local time ahead of or behind UTC, so it is subtracted: 08:00+08:00 is 00:00Z
// and 08:00-01:30 is 09:30Z. Fractions keep up to nine digits, down to nanoseconds, and a
// leap-year 29 February is a real date.
TEST(ParseRFC3339Test, AcceptsStrictForms) {
  struct Case {
    const char* text;
    system_clock::time_point expected;
  } cases[] = {
      {"2024-03-01T08:00:00Z", Utc(2024, 3, 1, 8, 0, 0)},
      {"2024-03-01T08:00:00.5Z", Utc(2024, 3, 1, 8, 0, 0) + 500ms},
      {"2024-03-01T08:00:00.123456789Z", Utc(2024, 3, 1, 8, 0, 0) + 123456789ns},
      {"2024-03-01T08:00:00+08:00", Utc(2024, 3, 1, 0, 0, 0)},
      {"2024-03-01T08:00:00-01:30", Utc(2024, 3, 1, 9, 30, 0)},
      {"2024-02-29T23:59:59Z", Utc(2024, 2, 29, 23, 59, 59)},
  };
  for (const Case& c : cases) {
    auto t = sts::parseRFC3339(c.text);
    ASSERT_TRUE(t.has_value()) << c.text;
    EXPECT_EQ(*t, c.expected) << c.text;
  }
}

// Each entry breaks one rule: a bare number, a missing time, zone or seconds, a space or lowercase
// separator, a one-digit month, an empty fraction, an offset without a colon or of 24 hours, 29
// February in 2023, an out-of-range field (second 60 included), surrounding spaces, or another
// date format.
TEST(ParseRFC3339Test, RefusesEverythingElse) {
  for (const char* text : {"",
                           "1709280000",
                           "2024-03-01",
                           "2024-03-01 08:00:00Z",
                           "2024-03-01t08:00:00Z",
                           "2024-03-01T08:00:00z",
                           "2024-03-01T08:00:00",
                           "2024-03-01T08:00Z",
                           "2024-3-01T08:00:00Z",
                           "2024-03-01T08:00:00.Z",
                           "2024-03-01T08:00:00+0800",
                           "2024-03-01T08:00:00+24:00",
                           "2023-02-29T08:00:00Z",
                           "2024-13-01T08:00:00Z",
                           "2024-03-01T24:00:00Z",
                           "2024-03-01T08:60:00Z",
                           "2024-03-01T08:00:60Z",
                           "2024-03-01T08:00:00Z ",
                           " 2024-03-01T08:00:00Z",
                           "Fri, 01 Mar 2024 08:00:00 GMT"}) {
    EXPECT_FALSE(sts::parseRFC3339(text).has_value()) << text;
  }
}

// Dates at both ends of the four-digit year range must still parse and compare as expected: year
// 9999 does not count as expiring soon and year 0001 does.
TEST(ParseRFC3339Test, FarYearsSaturateInsteadOfOverflowing) {
  auto far = sts::parseRFC3339("9999-12-31T23:59:59Z");
  ASSERT_TRUE(far.has_value());
  sts::Credentials c;
  c.Expiration = *far;
  EXPECT_FALSE(c.ExpiresSoon());
  auto early = sts::parseRFC3339("0001-01-01T00:00:00Z");
  ASSERT_TRUE(early.has_value());
  c.Expiration = *early;
  EXPECT_TRUE(c.ExpiresSoon());
}

// A default Credentials has the zero time_point and so reads as long expired. The line sits at
// five minutes from now, and the later case has two seconds of slack for time that passes between
// the two calls to now().
TEST(ExpiresSoonTest, FiveMinutesIsTheLine) {
  sts::Credentials c;
  EXPECT_TRUE(c.ExpiresSoon()) << "no expiry counts as long past";
  c.Expiration = system_clock::now() + 4min + 59s;
  EXPECT_TRUE(c.ExpiresSoon());
  c.Expiration = system_clock::now() + 5min + 2s;
  EXPECT_FALSE(c.ExpiresSoon());
  c.Expiration = system_clock::now() - 1h;
  EXPECT_TRUE(c.ExpiresSoon());
}

// Each of the three places is filled from its own object, and keys with no field, nested arrays
// and nulls included, are skipped without failing the decode.
TEST(DecodeResponseTest, ReadsEveryFieldOfEveryPlace) {
  auto r = sts::decodeResponse(R"({
    "AccessKeyId": "top", "AccessKeySecret": "s0", "SecurityToken": "t0",
    "Expiration": "2024-03-01T08:00:00Z", "Bucket": "b0", "Endpoint": "e0", "KeyPrefix": "p0",
    "Credentials": {"AccessKeyId": "cred", "Bucket": "b1"},
    "data": {"AccessKeyId": "data", "KeyPrefix": "p2"},
    "RequestId": "ignored", "Extra": [1, 2, {"x": null}]
  })");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->topLevel.AccessKeyId, "top");
  EXPECT_EQ(r->topLevel.AccessKeySecret, "s0");
  EXPECT_EQ(r->topLevel.SecurityToken, "t0");
  EXPECT_EQ(r->topLevel.Expiration, Utc(2024, 3, 1, 8, 0, 0));
  EXPECT_EQ(r->topLevel.Bucket, "b0");
  EXPECT_EQ(r->topLevel.Endpoint, "e0");
  EXPECT_EQ(r->topLevel.KeyPrefix, "p0");
  ASSERT_TRUE(r->Credentials_.has_value());
  EXPECT_EQ(r->Credentials_->AccessKeyId, "cred");
  EXPECT_EQ(r->Credentials_->Bucket, "b1");
  ASSERT_TRUE(r->Data.has_value());
  EXPECT_EQ(r->Data->KeyPrefix, "p2");
}

// Keys match in any case, but an exact spelling wins wherever it stands: "Bucket" beats "bucket"
// before it and "BUCKET" after it. A null expiry inside a nested record is accepted.
TEST(DecodeResponseTest, KeysMatchInAnyCaseExactMatchFirst) {
  auto r = sts::decodeResponse(R"({
    "DATA": {"accesskeyid": "lower", "ACCESSKEYSECRET": "upper", "expiration": null},
    "credentials": null,
    "bucket": "folded", "Bucket": "exact", "BUCKET": "folded-too"
  })");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  ASSERT_TRUE(r->Data.has_value());
  EXPECT_EQ(r->Data->AccessKeyId, "lower");
  EXPECT_EQ(r->Data->AccessKeySecret, "upper");
  EXPECT_FALSE(r->Credentials_.has_value()) << "a null nested object counts as absent";
  EXPECT_EQ(r->topLevel.Bucket, "exact");
}

// A body of null decodes like {}, and neither result yields a record to pick.
TEST(DecodeResponseTest, NullBodyIsAnObjectWithoutCredentials) {
  auto r = sts::decodeResponse("null");
  ASSERT_TRUE(r.has_value());
  EXPECT_FALSE(sts::pickCreds(*r).has_value());
  auto empty = sts::decodeResponse("{}");
  ASSERT_TRUE(empty.has_value());
  EXPECT_FALSE(sts::pickCreds(*empty).has_value());
}

// A null string leaves the field empty, and a null expiry leaves the zero time_point.
TEST(DecodeResponseTest, NullTextsStayEmpty) {
  auto r = sts::decodeResponse(R"({"AccessKeyId": "k", "Bucket": null, "Expiration": null})");
  ASSERT_TRUE(r.has_value()) << r.error().Text();
  EXPECT_EQ(r->topLevel.Bucket, "");
  EXPECT_EQ(r->topLevel.Expiration, system_clock::time_point{});
}

// One bad part refuses the whole reply: a non-object or incomplete body, trailing text, a number
// or date-only expiry, a non-string text field (even a case-folded duplicate of a key that is also
// given exactly), a nested place that is not an object, or a type error in data while Credentials
// is well formed.
TEST(DecodeResponseTest, MalformedRepliesAreRefusedWhole) {
  for (const char* body : {
           "",
           "   ",
           "{",
           "not json",
           "[]",
           "\"text\"",
           "42",
           R"({"a": 1} trailing)",
           R"({"Credentials": {"AccessKeyId": "k", "Expiration": 1709280000}})",
           R"({"Credentials": {"AccessKeyId": "k", "Expiration": "2024-03-01"}})",
           R"({"Credentials": {"AccessKeyId": "k"}, "Expiration": 5})",
           R"({"AccessKeyId": 12345})",
           R"({"AccessKeyId": "k", "Bucket": true})",
           R"({"AccessKeyId": "k", "Endpoint": {"host": "x"}})",
           R"({"AccessKeyId": "k", "accesskeyid": 7})",
           R"({"Credentials": "AccessKeyId=k"})",
           R"({"data": []})",
           R"({"Credentials": {"AccessKeyId": "k"}, "data": {"SecurityToken": 1}})",
       }) {
    EXPECT_FALSE(sts::decodeResponse(body).has_value()) << body;
  }
}

// A record counts only when its AccessKeyId is non-empty. Credentials comes first, then data, then
// the top level, and when every AccessKeyId is empty nothing is picked.
TEST(PickCredsTest, PrecedenceCredentialsThenDataThenTopLevel) {
  struct Case {
    const char* body;
    const char* expectedId;  // nullptr: none
  } cases[] = {
      {R"({"AccessKeyId": "top", "Credentials": {"AccessKeyId": "cred"}, "data": {"AccessKeyId": "data"}})",
       "cred"},
      {R"({"AccessKeyId": "top", "Credentials": {"AccessKeyId": ""}, "data": {"AccessKeyId": "data"}})",
       "data"},
      {R"({"AccessKeyId": "top", "Credentials": null, "data": {"AccessKeyId": ""}})", "top"},
      {R"({"AccessKeyId": "top"})", "top"},
      {R"({"AccessKeyId": "", "Credentials": {}, "data": {"Bucket": "b"}})", nullptr},
  };
  for (const Case& c : cases) {
    auto r = sts::decodeResponse(c.body);
    ASSERT_TRUE(r.has_value()) << c.body;
    auto picked = sts::pickCreds(*r);
    if (c.expectedId == nullptr) {
      EXPECT_FALSE(picked.has_value()) << c.body;
    } else {
      ASSERT_TRUE(picked.has_value()) << c.body;
      EXPECT_EQ(picked->AccessKeyId, c.expectedId) << c.body;
    }
  }
}

// Fields missing from the picked record are not filled in from the top level, so Bucket and
// Endpoint stay empty here.
TEST(PickCredsTest, ChosenRecordIsTakenWhole) {
  auto r = sts::decodeResponse(
      R"({"Bucket": "top-bucket", "Endpoint": "top-ep", "data": {"AccessKeyId": "d", "SecurityToken": "t"}})");
  ASSERT_TRUE(r.has_value());
  auto picked = sts::pickCreds(*r);
  ASSERT_TRUE(picked.has_value());
  EXPECT_EQ(picked->SecurityToken, "t");
  EXPECT_EQ(picked->Bucket, "");
  EXPECT_EQ(picked->Endpoint, "");
}

TEST(EnsureSchemeTest, KeepsOrAddsTheScheme) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"", ""},
      {"oss-cn-hangzhou.aliyuncs.com", "https://oss-cn-hangzhou.aliyuncs.com"},
      {"127.0.0.1:9000", "https://127.0.0.1:9000"},
      {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
      {"HTTP://Example.com", "HTTP://Example.com"},
      {"https://x", "https://x"},
      {"HtTpS://x", "HtTpS://x"},
      {" http://x", "https:// http://x"},
      {"ftp://x", "https://ftp://x"},
      {"http:/x", "https://http:/x"},
  };
  for (const Case& c : cases) EXPECT_EQ(sts::ensureScheme(c.in), c.out) << c.in;
}

}  // namespace
