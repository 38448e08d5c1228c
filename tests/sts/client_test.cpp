/*
 * Exercises the credentials client against a local credentials server whose replies each test
 * shapes with Fault or Config. It covers how a fetched record is filled from service values or
 * defaults, how errors are worded and sorted by task::classifySTSErr, and how the client caches,
 * shares and refetches records. Fixture tests read what the server saw through Stats, Requests and
 * ReplyBytesOnceDone. The network tests start their own processes or use ports and hosts where
 * nothing answers.
 */
#include "sts/client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "sts/build_config.h"
#include "support/credentials_stand_in.h"
#include "support/devstack.h"
#include "support/temp_env.h"
#include "task/classify.h"

namespace {

using namespace std::chrono_literals;
using testing_support::DevstackProcess;

// Fallback bucket, endpoint and key prefix, used when the reply leaves them out; their distinct
// values show which source won.
const sts::Defaults kDefaults{"fallback-bucket", "https://oss-fallback.example.com", "images"};

// Builds a GET client whose HTTP client has the given overall time limit, unlike sts::NewClient,
// which uses its own.
std::shared_ptr<sts::Client> ClientWithLimit(const std::string& url,
                                             std::chrono::milliseconds limit,
                                             std::map<std::string, std::string> headers = {},
                                             sts::Defaults defaults = kDefaults) {
  return std::make_shared<sts::Client>(url, "GET", std::move(headers), std::move(defaults),
                                       httpx::NewDirectClient(limit));
}

using StsClientTest = testing_support::CredentialsStandInTest;

TEST_F(StsClientTest, FetchesFillsDefaultsAndMatchesWhatWasIssued) {
  auto client = sts::NewClient(Url(), "GET", {}, kDefaults);
  auto got = client->Get(base::Context::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  const sts::Credentials& c = **got;
  EXPECT_FALSE(c.AccessKeyId.empty());
  // A freshly issued record is not about to expire, and with the default reply the bucket,
  // endpoint and prefix all come from kDefaults.
  EXPECT_FALSE(c.ExpiresSoon());
  EXPECT_EQ(c.Bucket, "fallback-bucket");
  EXPECT_EQ(c.Endpoint, "https://oss-fallback.example.com");
  EXPECT_EQ(c.KeyPrefix, "images");
  // The stand-in remembers what it issued, as the OSS stand-in relies on.
  auto issued = server_->Get("/_control/creds/" + c.AccessKeyId);
  ASSERT_EQ(issued.status, 200);
  auto json = nlohmann::json::parse(issued.body);
  EXPECT_EQ(json["AccessKeySecret"], c.AccessKeySecret);
  EXPECT_EQ(json["SecurityToken"], c.SecurityToken);
  // An unknown key id gets 404, so the lookup above really matched the issued id.
  EXPECT_EQ(server_->Get("/_control/creds/STS.unknown").status, 404);
}

TEST_F(StsClientTest, ServiceValuesWinAndEndpointsGetAScheme) {
  struct Case {
    const char* endpoint;
    const char* expected;
  } cases[] = {
      {"127.0.0.1:9000", "https://127.0.0.1:9000"},
      {"http://127.0.0.1:9000", "http://127.0.0.1:9000"},
      {"HTTPS://oss.example.com", "HTTPS://oss.example.com"},
  };
  for (const Case& c : cases) {
    Config({{"endpoint", c.endpoint}, {"bucket", "svc-bucket"}, {"key_prefix", "frames"}});
    auto got = ClientWithLimit(Url(), 10s)->Get(base::Context::Background());
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ((*got)->Endpoint, c.expected);
    EXPECT_EQ((*got)->Bucket, "svc-bucket");
    EXPECT_EQ((*got)->KeyPrefix, "frames");
  }
}

TEST_F(StsClientTest, DefaultsApplyToTheChosenRecordOnly) {
  // Bucket and Endpoint sit at the top level while the credentials sit under data. The client
  // takes the data record, fills it from kDefaults and ignores the top-level values.
  Fault({{"body", R"({"Bucket": "top", "Endpoint": "top-ep", "data": {"AccessKeyId": "d"}})"}});
  auto got = ClientWithLimit(Url(), 10s)->Get(base::Context::Background());
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ((*got)->AccessKeyId, "d");
  EXPECT_EQ((*got)->Bucket, "fallback-bucket");
  EXPECT_EQ((*got)->Endpoint, "https://oss-fallback.example.com");
}

TEST_F(StsClientTest, AcceptIsAlwaysJsonAndExtraHeadersAreSent) {
  auto client = ClientWithLimit(Url(), 10s, {{"Accept", "text/plain"}, {"X-Client", "brisquel"}});
  ASSERT_TRUE(client->Get(base::Context::Background()).has_value());
  auto stats = Stats();
  EXPECT_EQ(stats["last_method"], "GET");
  // The caller's Accept header is replaced by application/json, while other extra headers pass
  // through unchanged.
  EXPECT_EQ(stats["last_headers"]["Accept"], "application/json");
  EXPECT_EQ(stats["last_headers"]["X-Client"], "brisquel");
}

struct FailureCase {
  const char* name;
  nlohmann::json fault;  // sticky where the client could retry
  const char* text;      // the client's error text (exact, or contained for network errors)
  bool exact;
  const char* message;  // task::classifySTSErr of it
};

class StsFailureTest : public StsClientTest, public ::testing::WithParamInterface<FailureCase> {};

// Each credentials row of the failure classifier, produced for real.
TEST_P(StsFailureTest, ReachesItsRow) {
  const FailureCase& c = GetParam();
  Fault(c.fault);
  // The 2 s limit lets the 20 s delay and the slow endless reply both end well within the test's
  // time.
  auto got = ClientWithLimit(Url(), 2s)->Get(base::Context::Background());
  ASSERT_FALSE(got.has_value());
  const std::string& text = got.error().Text();
  if (c.exact) {
    EXPECT_EQ(text, c.text);
  } else {
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
  }
  EXPECT_EQ(task::classifySTSErr(got.error()), c.message) << text;
  // None of these failures may look like a cancellation, because no context was cancelled.
  EXPECT_FALSE(base::IsCanceled(got.error()));
}

// Each row pairs a fault with the error text and the classifier's message. A numeric Expiration, a
// body cut after 12 bytes and a 204 with no body all count as undecodable replies.
const FailureCase kServiceFailures[] = {
    {"status401",
     {{"status", 401}, {"body", "{}"}},
     "STS HTTP 401",
     true,
     "鉴权失败：服务器拒绝（401/403）"},
    {"status403",
     {{"status", 403}, {"body", "denied"}},
     "STS HTTP 403",
     true,
     "鉴权失败：服务器拒绝（401/403）"},
    {"status502",
     {{"status", 502}, {"body", "bad gateway"}},
     "STS HTTP 502",
     true,
     "鉴权失败：服务器异常（5xx）"},
    {"status404", {{"status", 404}}, "STS HTTP 404", true, "鉴权失败：STS HTTP 404"},
    {"status204Empty",
     {{"status", 204}},
     "解析 STS 响应失败",
     true,
     "鉴权失败：服务器响应格式异常"},
    {"malformedJson",
     {{"body", "{\"Credentials\": {"}},
     "解析 STS 响应失败",
     true,
     "鉴权失败：服务器响应格式异常"},
    {"numberExpiration",
     {{"body", R"({"Credentials": {"AccessKeyId": "k", "AccessKeySecret": "s",
                   "SecurityToken": "t", "Expiration": 1709280000}})"}},
     "解析 STS 响应失败",
     true,
     "鉴权失败：服务器响应格式异常"},
    {"noAccessKeyId",
     {{"body", R"({"Credentials": {"AccessKeySecret": "s", "SecurityToken": "t"}})"}},
     "STS 响应缺少凭证",
     true,
     "鉴权失败：服务器未返回凭证"},
    {"slowerThanTheLimit", {{"delay", 20}}, "deadline", false, "鉴权失败：网络超时"},
    {"bodyCutShort",
     {{"body", R"({"Credentials": {"AccessKeyId": "k"}})"}, {"close_after", 12}},
     "解析 STS 响应失败",
     true,
     "鉴权失败：服务器响应格式异常"},
    {"closedWithoutReply", {{"drop", true}}, "EOF", false, "鉴权失败：连接被中断"},
    // A reply that keeps coming, too slowly to reach the size cap: the limit
    // ends it and what came is decoded.
    {"replyLongerThanTheLimit",
     {{"endless", true}, {"interval", 0.25}},
     "解析 STS 响应失败",
     true,
     "鉴权失败：服务器响应格式异常"},
};

// Names each instance after its row, so a failure shows which fault caused it.
INSTANTIATE_TEST_SUITE_P(ServiceFaults, StsFailureTest, ::testing::ValuesIn(kServiceFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StsNetworkTest, RefusedPort) {
  // A loopback port from UnusedLoopbackPort refuses the connection, and the text must begin with
  // the request prefix and the quoted URL.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort()) + "/api/sts";
  auto got = ClientWithLimit(url, 10s)->Get(base::Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text().rfind("请求 STS: Get \"" + url + "\": ", 0), 0u)
      << got.error().Text();
  EXPECT_EQ(task::classifySTSErr(got.error()), "鉴权失败：连接被拒绝（防火墙 / 服务未启）")
      << got.error().Text();
}

TEST(StsNetworkTest, UnknownHost) {
  // .invalid is a reserved top-level domain, so the name lookup fails.
  auto got =
      ClientWithLimit("http://brisquel-sts.invalid/api/sts", 10s)->Get(base::Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(task::classifySTSErr(got.error()), "鉴权失败：DNS 解析失败（检查网络）")
      << got.error().Text();
}

TEST(StsNetworkTest, SelfSignedCertificate) {
  testing_support::TempDir dir;
  ASSERT_TRUE(testing_support::MakeSelfSignedCert(dir.path()));
  // The server presents a certificate the system does not trust, so the failure must be classified
  // as a certificate failure.
  DevstackProcess tls("tls_server.py",
                      {"--cert", dir.Join("cert.pem"), "--key", dir.Join("key.pem")});
  ASSERT_TRUE(tls.ok());
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/api/sts";
  auto got = ClientWithLimit(url, 10s)->Get(base::Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(task::classifySTSErr(got.error()),
            "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）")
      << got.error().Text();
}

TEST(StsNetworkTest, HandshakeThatRunsOutOfTime) {
  DevstackProcess tls("tls_server.py", {"--stall"});
  ASSERT_TRUE(tls.ok());
  httpx::TransportOptions options;
  // The server stalls the handshake; 300 ms ends it well before the 15 s overall limit, so it is
  // classified as a handshake failure, not a timeout.
  options.tlsHandshakeTimeout = 300ms;
  sts::Client client("https://127.0.0.1:" + std::to_string(tls.port()) + "/api/sts", "GET", {},
                     kDefaults, std::make_shared<httpx::Client>(httpx::NewTransport(options), 15s));
  auto got = client.Get(base::Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(task::classifySTSErr(got.error()), "鉴权失败：TLS 握手失败") << got.error().Text();
}

TEST(StsConfigTest, MissingAddressAndBadRequests) {
  // An empty URL fails before any request is made.
  auto noUrl = ClientWithLimit("", 10s)->Get(base::Context::Background());
  ASSERT_FALSE(noUrl.has_value());
  EXPECT_EQ(noUrl.error().Text(), "STS URL 未配置");
  EXPECT_EQ(task::classifySTSErr(noUrl.error()), "鉴权失败：STS URL 未配置");

  // A request that cannot be built comes back as the builder words it.
  auto badMethod = std::make_shared<sts::Client>("http://127.0.0.1:1/api/sts", "GE T",
                                                 std::map<std::string, std::string>{}, kDefaults,
                                                 httpx::NewDirectClient(10s))
                       ->Get(base::Context::Background());
  ASSERT_FALSE(badMethod.has_value());
  // A method containing a space cannot be sent, and the builder's error text is passed through
  // unchanged.
  EXPECT_EQ(badMethod.error().Text(), "net/http: invalid method \"GE T\"");
}

TEST_F(StsClientTest, NoBucketOrEndpointAnywhere) {
  // With neither the reply nor the defaults naming a bucket and an endpoint, the fetch must fail.
  auto got = ClientWithLimit(Url(), 10s, {}, sts::Defaults{"", "", "images"})
                 ->Get(base::Context::Background());
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().Text(), "OSS Endpoint/Bucket 未配置（STS 接口未返回，且本地预置为空）");
  EXPECT_EQ(task::classifySTSErr(got.error()), "鉴权失败：网络异常");
}

TEST_F(StsClientTest, TwoCallsSendOneRequestAndShareTheRecord) {
  auto client = ClientWithLimit(Url(), 10s);
  auto first = client->Get(base::Context::Background());
  auto second = client->Get(base::Context::Background());
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Both calls return the same shared record, compared by pointer.
  EXPECT_EQ(first->get(), second->get());
  EXPECT_EQ(Requests(), 1);
}

TEST_F(StsClientTest, CredentialsExpiringWithinFiveMinutesAreFetchedAgain) {
  // 299 s falls inside the five-minute window, so the cached record counts as expiring and the
  // second call fetches a new key id.
  Config({{"expires_in", 299}});
  auto client = ClientWithLimit(Url(), 10s);
  auto first = client->Get(base::Context::Background());
  auto second = client->Get(base::Context::Background());
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_NE((*first)->AccessKeyId, (*second)->AccessKeyId);
  EXPECT_EQ(Requests(), 2);
}

TEST_F(StsClientTest, CredentialsWithoutExpirationAreFetchedEveryTime) {
  // Without an Expiration the record is not reused, so each of the three calls reaches the server.
  Fault({{"body", R"({"AccessKeyId": "k", "AccessKeySecret": "s", "SecurityToken": "t"})"},
         {"sticky", true}});
  auto client = ClientWithLimit(Url(), 10s);
  for (int i = 0; i < 3; ++i) {
    auto got = client->Get(base::Context::Background());
    ASSERT_TRUE(got.has_value()) << got.error().Text();
    EXPECT_EQ((*got)->AccessKeyId, "k");
  }
  EXPECT_EQ(Requests(), 3);
}

TEST_F(StsClientTest, ConcurrentCallersShareOneRequest) {
  // The slow reply keeps the others waiting on the lock while it is in flight.
  Fault({{"delay", 0.3}});
  auto client = ClientWithLimit(Url(), 10s);
  std::vector<std::shared_ptr<const sts::Credentials>> got(8);
  {
    // The jthreads join when this block ends, so all eight results are in before they are checked.
    std::vector<std::jthread> threads;
    for (int i = 0; i < 8; ++i) {
      threads.emplace_back([&, i] {
        auto r = client->Get(base::Context::Background());
        if (r.has_value()) got[static_cast<std::size_t>(i)] = *r;
      });
    }
  }
  for (const auto& c : got) {
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c, got[0]);
  }
  EXPECT_EQ(Requests(), 1);
}

TEST_F(StsClientTest, AFailedFetchLeavesTheNextCallToTryAgain) {
  // Only the first reply is a 500. The failure is not cached, and the second call succeeds with a
  // fresh request.
  Fault({{"status", 500}});
  auto client = ClientWithLimit(Url(), 10s);
  EXPECT_FALSE(client->Get(base::Context::Background()).has_value());
  auto again = client->Get(base::Context::Background());
  ASSERT_TRUE(again.has_value()) << again.error().Text();
  EXPECT_EQ(Requests(), 2);
}

TEST_F(StsClientTest, CancellationDuringASlowReplyIsACancellation) {
  // Were the cancellation missed, the reply would arrive and the call succeed.
  Fault({{"delay", 20}});
  auto client = ClientWithLimit(Url(), 15s);
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  // Cancels after 200 ms, long before the 20 s delay or the 15 s limit could end the call.
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  auto got = client->Get(ctx);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::IsCanceled(got.error())) << got.error().Text();
  // A cancellation keeps the same request prefix that network errors carry.
  EXPECT_EQ(got.error().Text().rfind("请求 STS: ", 0), 0u) << got.error().Text();
}

TEST_F(StsClientTest, CancellationWhileTheBodyIsReadIsACancellationToo) {
  // Headers arrive but the body is held for 20 s, so the cancel at 300 ms lands while the body is
  // being read.
  Fault({{"body_delay", 20}, {"body", "{}"}});
  auto client = ClientWithLimit(Url(), 15s);
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(300ms);
    cancel();
  });
  auto got = client->Get(ctx);
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(base::IsCanceled(got.error())) << got.error().Text();
}

TEST_F(StsClientTest, AnEndlessReplyStopsAtTheCapAndIsUndecodable) {
  // With the client's own limit: the cap, not the limit, ends the reply.
  struct Case {
    const char* name;
    nlohmann::json fault;
  };
  const Case cases[] = {
      {"the start of credentials, then blanks", {{"endless", true}}},
      // Blanks after a complete object would decode; the cut-off reply is
      // still refused.
      {"a whole reply, then blanks",
       {{"endless", true},
        {"body", R"({"Credentials": {"AccessKeyId": "k", "Bucket": "b", "Endpoint": "e"}})"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault(c.fault);
    auto got = sts::NewClient(Url(), "GET", {}, kDefaults)->Get(base::Context::Background());
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error().Text(), "解析 STS 响应失败");
    EXPECT_EQ(task::classifySTSErr(got.error()), "鉴权失败：服务器响应格式异常");
    EXPECT_FALSE(base::IsCanceled(got.error()));
    // The client stopped reading past the cap: the stand-in wrote the cap
    // and what the socket buffers held, not gigabytes.
    const std::int64_t written = ReplyBytesOnceDone();
    // More than the cap shows the server kept writing past it; less than 32 times the cap shows
    // the client closed the connection instead of draining the reply.
    EXPECT_GT(written, sts::kMaxReplyBytes);
    EXPECT_LT(written, 32 * sts::kMaxReplyBytes);
  }
}

TEST_F(StsClientTest, ProxyVariablesAreIgnored) {
  const std::string dead =
      "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort());
  const char* names[] = {"http_proxy", "HTTPS_PROXY", "ALL_PROXY"};
  // Every proxy variable points at a dead loopback port. The fetch still succeeds with one request
  // to the server, so no proxy was used.
  for (const char* name : names) ::setenv(name, dead.c_str(), 1);
  auto got = sts::NewClient(Url(), "GET", {}, kDefaults)->Get(base::Context::Background());
  // The variables are unset before asserting, so a failure cannot leak them into later tests.
  for (const char* name : names) ::unsetenv(name);
  ASSERT_TRUE(got.has_value()) << got.error().Text();
  EXPECT_EQ(Requests(), 1);
}

TEST(StsBuildConfigTest, CompiledInValuesAreThere) {
  // The values are chosen at configure time; whatever they are, the
  // credentials address is plain HTTP and the fallback endpoint HTTPS.
  EXPECT_EQ(sts::kStsURL.substr(0, 7), "http://");
  EXPECT_EQ(sts::kFallbackEndpoint.substr(0, 8), "https://");
  EXPECT_FALSE(sts::kFallbackBucket.empty());
  EXPECT_FALSE(sts::kFallbackKeyPrefix.empty());
}

}  // namespace
