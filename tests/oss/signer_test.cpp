// The V1 signer against vectors computed with an official OSS SDK.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <ctime>
#include <fstream>
#include <map>
#include <string>

#include "oss/crypto.h"
#include "oss/endpoint.h"
#include "oss/multipart.h"
#include "oss/signer.h"

namespace {

// Reads the signing vectors from the test data folder; if the file is missing, parse throws and
// the test fails.
nlohmann::json Vectors() {
  std::ifstream in(std::string(BRISQUEL_OSS_TESTDATA) + "/signing_vectors.json");
  return nlohmann::json::parse(in);
}

// Reads "YYYY-MM-DDTHH:MM:SS" as UTC. tm counts years from 1900 and months from 0, so
// "2024-01-15T08:30:00" becomes year 124 and month 0. timegm reads the fields as UTC, so the local
// time zone cannot shift the result.
std::chrono::system_clock::time_point ParseInstant(const std::string& iso) {
  std::tm tm{};
  std::sscanf(iso.c_str(), "%d-%d-%dT%d:%d:%d", &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
              &tm.tm_min, &tm.tm_sec);
  tm.tm_year -= 1900;
  tm.tm_mon -= 1;
  return std::chrono::system_clock::from_time_t(timegm(&tm));
}

// Splits on '&' and then on each item's first '=', leaving the text undecoded. An item without '='
// gets an empty value, so "uploads&partNumber=1" yields (uploads, "") and (partNumber, "1"). An
// empty query yields nothing.
std::vector<oss::QueryParam> ParseQuery(const std::string& query) {
  std::vector<oss::QueryParam> out;
  std::size_t start = 0;
  while (start < query.size()) {
    std::size_t end = query.find('&', start);
    if (end == std::string::npos) end = query.size();
    const std::string item = query.substr(start, end - start);
    const std::size_t eq = item.find('=');
    out.emplace_back(item.substr(0, eq), eq == std::string::npos ? "" : item.substr(eq + 1));
    start = end + 1;
  }
  return out;
}

TEST(SignerV1, ReproducesEveryVector) {
  const nlohmann::json vectors = Vectors();
  int checked = 0;
  for (const auto& [name, vec] : vectors.items()) {
    // Skips top-level values such as completeBody and entries without a v1 section; the count
    // check at the end catches the case where everything is skipped.
    if (!vec.is_object() || !vec.contains("v1")) continue;
    SCOPED_TRACE(name);
    const auto& in = vec.at("input");
    const auto& want = vec.at("v1");

    oss::SignRequest req;
    req.method = in.at("method");
    req.bucket = in.at("bucket");
    req.key = in.at("key");
    req.query = ParseQuery(in.at("query"));
    for (const auto& [h, v] : in.at("headers").items()) req.headers.emplace_back(h, v);
    const oss::SigningKey key{in.at("accessKeyId"), in.at("accessKeySecret"),
                              in.at("securityToken")};
    const auto style =
        in.at("v1DateStyle") == "x-oss-date" ? oss::DateStyle::kOssDate : oss::DateStyle::kDate;
    // SignV1 adds the headers it signs with to req.headers, and the last checks compare those as a
    // whole.
    oss::SignV1(key, req, ParseInstant(in.at("instant")), style);

    EXPECT_EQ(oss::CanonicalizedResource(req.bucket, req.key, req.query),
              want.at("canonicalizedResource").get<std::string>());
    EXPECT_EQ(oss::StringToSignV1(req), want.at("stringToSign").get<std::string>());
    // The signature is computed from the vector's own string to sign, so a wrong canonical string
    // fails only the check above.
    EXPECT_EQ(oss::SignatureV1(key.accessKeySecret, want.at("stringToSign").get<std::string>()),
              want.at("signature").get<std::string>());
    std::map<std::string, std::string> sent(req.headers.begin(), req.headers.end());
    std::map<std::string, std::string> expected;
    for (const auto& [h, v] : want.at("headersToSend").items()) expected[h] = v;
    EXPECT_EQ(sent, expected);
    // The map collapses duplicate names, so only this size check catches a header that was added
    // twice.
    EXPECT_EQ(req.headers.size(), expected.size()) << "a header was sent twice";
    ++checked;
  }
  // Exactly eight entries carry a v1 section; any other count means vectors were skipped or added.
  EXPECT_EQ(checked, 8);
}

TEST(SignerV1, CompleteBodyAndItsDigestMatchTheVector) {
  const nlohmann::json vectors = Vectors();
  // The body must match byte for byte, because its MD5 is the Content-MD5 that the
  // CompleteMultipartUpload vector signs.
  const std::string body = oss::CompleteMultipartBody({
      {1, "\"3349DC700140D7F86A0784842780ABCD\"", 0},
      {2, "\"8EFDA8BE206636A695359836FE0ABCDE\"", 0},
  });
  EXPECT_EQ(body, vectors.at("completeBody").get<std::string>());
  EXPECT_EQ(oss::Base64Encode(oss::Md5(body)),
            vectors.at("CompleteMultipartUpload").at("input").at("headers").at("Content-MD5"));
}

// Day and month names come out in English whatever the process locale is, and the day is
// zero-padded, as in "03".
TEST(SignerV1, HttpDateIsEnglishWhateverTheLocale) {
  EXPECT_EQ(oss::HttpDate(ParseInstant("2024-01-15T08:30:00Z")), "Mon, 15 Jan 2024 08:30:00 GMT");
  EXPECT_EQ(oss::HttpDate(ParseInstant("2023-12-03T23:59:09Z")), "Sun, 03 Dec 2023 23:59:09 GMT");
}

TEST(SignerV1, OnlySubResourcesAreSignedAndRepeatedOssHeadersJoin) {
  oss::SignRequest req;
  req.method = "GET";
  req.bucket = "b1";
  req.key = "k";
  req.query = {{"uploadId", "U"}, {"max-parts", "10"}, {"acl", ""}};
  req.headers = {{"X-OSS-Meta-A", " one "}, {"x-oss-meta-a", "two"}, {"Date", "D"}};
  // Only acl and uploadId reach the resource, sorted, with acl written bare; max-parts is dropped.
  // The two meta headers are lower-cased, trimmed and joined with a comma. Date fills the fourth
  // line, and Content-MD5 and Content-Type stay empty.
  EXPECT_EQ(oss::StringToSignV1(req), "GET\n\n\nD\nx-oss-meta-a:one,two\n/b1/k?acl&uploadId=U");
}

TEST(ObjectUrl, PathStyleForAddressesVirtualHostForNames) {
  struct Case {
    const char* endpoint;
    const char* url;
  };
  const Case cases[] = {
      {"http://127.0.0.1:9000",
       "http://127.0.0.1:9000/examplebucket/reports/Q1%202024/"
       "%E6%95%B0%E6%8D%AE%2Bv1~%28a%29.zip?partNumber=1&uploadId=U"},
      {"http://localhost:9000/",
       "http://localhost:9000/examplebucket/reports/Q1%202024/"
       "%E6%95%B0%E6%8D%AE%2Bv1~%28a%29.zip?partNumber=1&uploadId=U"},
      {"https://oss-cn-hangzhou.aliyuncs.com",
       "https://examplebucket.oss-cn-hangzhou.aliyuncs.com/reports/Q1%202024/"
       "%E6%95%B0%E6%8D%AE%2Bv1~%28a%29.zip?partNumber=1&uploadId=U"},
      {"oss-cn-hangzhou.aliyuncs.com",
       "https://examplebucket.oss-cn-hangzhou.aliyuncs.com/reports/Q1%202024/"
       "%E6%95%B0%E6%8D%AE%2Bv1~%28a%29.zip?partNumber=1&uploadId=U"},
      {"http://[::1]:8080",
       "http://[::1]:8080/examplebucket/reports/Q1%202024/"
       "%E6%95%B0%E6%8D%AE%2Bv1~%28a%29.zip?partNumber=1&uploadId=U"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.endpoint);
    auto ep = oss::ParseEndpoint(c.endpoint);
    ASSERT_TRUE(ep.has_value()) << ep.error().Text();
    // IP literals and localhost get path style with the bucket as the first segment, while domain
    // names get the bucket as a host prefix, and a bare host defaults to https. The key keeps '/'
    // and '~' but percent-encodes spaces, UTF-8 bytes, '+' and parentheses.
    EXPECT_EQ(oss::ObjectUrl(*ep, "examplebucket", "reports/Q1 2024/数据+v1~(a).zip",
                             {{"partNumber", "1"}, {"uploadId", "U"}}),
              c.url);
  }
  auto ep = oss::ParseEndpoint("http://127.0.0.1:9000");
  ASSERT_TRUE(ep.has_value());
  // A parameter with an empty value is written bare, without '='.
  EXPECT_EQ(oss::ObjectUrl(*ep, "b1b", "k.zip", {{"uploads", ""}}),
            "http://127.0.0.1:9000/b1b/k.zip?uploads");
}

TEST(ObjectUrl, MalformedEndpointsAreRefused) {
  // Covers an empty string, a non-HTTP scheme, a missing host, empty, oversized and non-numeric
  // ports, a space in the host and an unclosed IPv6 bracket.
  for (const char* bad : {"", "ftp://host", "http://", "http://host:", "http://host:99999",
                          "http://ho st", "http://host:12a", "http://[::1"}) {
    SCOPED_TRACE(bad);
    auto ep = oss::ParseEndpoint(bad);
    ASSERT_FALSE(ep.has_value());
    EXPECT_TRUE(ep.error().Text().starts_with("oss: invalid endpoint"));
  }
}

}  // namespace
