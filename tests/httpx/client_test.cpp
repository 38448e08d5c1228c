#include "httpx/client.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/error.h"
#include "support/credentials_stand_in.h"
#include "support/devstack.h"
#include "support/temp_env.h"

namespace {

using namespace std::chrono_literals;
using testing_support::DevstackProcess;

httpx::Request Get(const std::string& url) {
  httpx::Request req;
  req.url = url;
  return req;
}

using HttpxClientTest = testing_support::CredentialsStandInTest;

TEST_F(HttpxClientTest, ReadsStatusHeadersAndBody) {
  auto client = httpx::NewDirectClient(10s);
  auto resp = client->Do(base::Context::Background(), Get(Url()));
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->Header("content-type"), "application/json");
  EXPECT_FALSE(resp->bodyError.has_value());
  auto body = nlohmann::json::parse(resp->body);
  EXPECT_TRUE(body["Credentials"]["AccessKeyId"].is_string());
}

TEST_F(HttpxClientTest, ErrorStatusIsAResponseNotAnError) {
  Fault({{"status", 503}, {"body", "busy"}});
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(Url()));
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  EXPECT_EQ(resp->status, 503);
  EXPECT_EQ(resp->body, "busy");
}

TEST_F(HttpxClientTest, RedirectIsFollowedOnlyWhenAllowed) {
  // The redirect points at a second stand-in, which counts what reaches it.
  DevstackProcess target("sts_server.py");
  ASSERT_TRUE(target.ok());
  const std::string location = target.BaseURL() + "/api/sts";
  auto targetStats = [&] { return nlohmann::json::parse(target.Get("/_control/stats").body); };
  struct Case {
    bool follow;
    int status;
    int targetRequests;
  };
  for (const Case c : {Case{false, 307, 0}, Case{true, 200, 1}}) {
    SCOPED_TRACE(c.follow);
    ASSERT_EQ(target.Post("/_control/reset").status, 200);
    ASSERT_EQ(server_->Post("/_control/reset").status, 200);
    Fault({{"status", 307}, {"location", location}, {"body", "moved"}});
    httpx::Request req = Get(Url());
    req.method = "PUT";
    req.body = "payload";
    req.SetHeader("X-Carried", "along");
    if (!c.follow) req.followRedirects = false;
    auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), req);
    ASSERT_TRUE(resp.has_value()) << resp.error().Text();
    EXPECT_EQ(resp->status, c.status);
    const auto seen = targetStats();
    EXPECT_EQ(seen["requests"], c.targetRequests);
    if (c.follow) {
      // The same method, body and headers go on to the new address.
      EXPECT_EQ(seen["last_method"], "PUT");
      EXPECT_EQ(seen["last_body_size"], 7);
      EXPECT_EQ(seen["last_headers"]["X-Carried"], "along");
      EXPECT_TRUE(nlohmann::json::parse(resp->body).contains("Credentials"));
    } else {
      // The redirect itself is the answer, with its header and body.
      EXPECT_EQ(resp->Header("Location"), location);
      EXPECT_EQ(resp->body, "moved");
      EXPECT_FALSE(resp->bodyError.has_value());
    }
    EXPECT_EQ(Requests(), 1);
  }
}

TEST_F(HttpxClientTest, SendsHeadersLaterEntriesReplacingEarlierOnes) {
  auto req = Get(Url());
  req.headers = {{"X-One", "first"}, {"Accept", "text/plain"}, {"x-one", "second"}};
  req.SetHeader("ACCEPT", "application/json");
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), req);
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  auto headers = Stats()["last_headers"];
  EXPECT_EQ(headers["x-one"], "second");
  EXPECT_FALSE(headers.contains("X-One"));
  EXPECT_EQ(headers["ACCEPT"], "application/json");
  EXPECT_FALSE(headers.contains("Accept"));
}

TEST_F(HttpxClientTest, OneClientReusesItsConnectionTwoClientsShareNone) {
  auto first = httpx::NewDirectClient(10s);
  ASSERT_TRUE(first->Do(base::Context::Background(), Get(Url())).has_value());
  const int port1 = Stats()["last_peer_port"];
  ASSERT_TRUE(first->Do(base::Context::Background(), Get(Url())).has_value());
  EXPECT_EQ(Stats()["last_peer_port"], port1);

  auto second = httpx::NewDirectClient(10s);
  ASSERT_TRUE(second->Do(base::Context::Background(), Get(Url())).has_value());
  EXPECT_NE(Stats()["last_peer_port"], port1);
}

TEST_F(HttpxClientTest, StreamsABodyWithProgressAndNoExpectOfItsOwn) {
  const std::int64_t size = 3 * 1024 * 1024 + 17;
  std::int64_t produced = 0;
  std::vector<std::int64_t> progress;
  httpx::Request req = Get(Url());
  req.method = "PUT";
  req.bodyLength = size;
  req.bodyReader = [&](char* buf, std::size_t len) -> base::Result<std::size_t> {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(len, size - produced));
    std::fill(buf, buf + n, 'z');
    produced += static_cast<std::int64_t>(n);
    return n;
  };
  req.onBodyProgress = [&](std::int64_t sent) { progress.push_back(sent); };
  auto resp = httpx::NewDirectClient(30s)->Do(base::Context::Background(), req);
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  auto stats = Stats();
  EXPECT_EQ(stats["last_method"], "PUT");
  EXPECT_EQ(stats["last_body_size"], size);
  EXPECT_FALSE(stats["last_headers"].contains("Expect"));
  ASSERT_FALSE(progress.empty());
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), size);
}

TEST_F(HttpxClientTest, InMemoryBodyAndEmptyPostCarryTheirLength) {
  httpx::Request req = Get(Url());
  req.method = "POST";
  req.body = "<xml/>";
  ASSERT_TRUE(httpx::NewDirectClient(10s)->Do(base::Context::Background(), req).has_value());
  EXPECT_EQ(Stats()["last_body_size"], 6);
  EXPECT_EQ(Stats()["last_headers"]["Content-Length"], "6");

  req.body.clear();
  ASSERT_TRUE(httpx::NewDirectClient(10s)->Do(base::Context::Background(), req).has_value());
  EXPECT_EQ(Stats()["last_headers"]["Content-Length"], "0");
}

TEST_F(HttpxClientTest, ReaderFailureIsWrappedWithItsCause) {
  const base::Error readFailed("read frames.zip: input/output error");
  httpx::Request req = Get(Url());
  req.method = "PUT";
  req.bodyLength = 100;
  req.bodyReader = [&](char*, std::size_t) -> base::Result<std::size_t> { return readFailed; };
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), req);
  ASSERT_FALSE(resp.has_value());
  EXPECT_TRUE(resp.error().Is(readFailed));
  EXPECT_NE(resp.error().Text().find("input/output error"), std::string::npos);
}

TEST_F(HttpxClientTest, ReaderEndingEarlyFailsInsteadOfHanging) {
  httpx::Request req = Get(Url());
  req.method = "PUT";
  req.bodyLength = 100;
  bool given = false;
  req.bodyReader = [&](char* buf, std::size_t) -> base::Result<std::size_t> {
    if (given) return std::size_t{0};
    given = true;
    buf[0] = 'a';
    return std::size_t{1};
  };
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), req);
  ASSERT_FALSE(resp.has_value());
  EXPECT_NE(resp.error().Text().find("ContentLength=100"), std::string::npos)
      << resp.error().Text();
}

TEST_F(HttpxClientTest, RefusedConnection) {
  const int port = testing_support::UnusedLoopbackPort();
  const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/sts";
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(url));
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().Text(), "Get \"" + url + "\": dial tcp 127.0.0.1:" + std::to_string(port) +
                                     ": connect: connection refused");
}

TEST_F(HttpxClientTest, UnknownHost) {
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(),
                                              Get("http://brisquel-sts.invalid/api/sts"));
  ASSERT_FALSE(resp.has_value());
  EXPECT_NE(resp.error().Text().find("lookup brisquel-sts.invalid: no such host"),
            std::string::npos)
      << resp.error().Text();
}

TEST_F(HttpxClientTest, ErrorTextsLeaveOutQueryAndUserInfo) {
  const int port = testing_support::UnusedLoopbackPort();
  const std::string url = "http://user:pw-secret@127.0.0.1:" + std::to_string(port) +
                          "/o?Signature=sig-secret&security-token=tok-secret";
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(url));
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().Text().find("secret"), std::string::npos) << resp.error().Text();
  EXPECT_NE(resp.error().Text().find("/o\""), std::string::npos) << resp.error().Text();
}

TEST_F(HttpxClientTest, OverallLimitWhileAwaitingHeaders) {
  Fault({{"delay", 3}});
  auto resp = httpx::NewDirectClient(300ms)->Do(base::Context::Background(), Get(Url()));
  ASSERT_FALSE(resp.has_value());
  const std::string& text = resp.error().Text();
  EXPECT_NE(text.find("deadline"), std::string::npos) << text;
  EXPECT_NE(text.find("Timeout"), std::string::npos) << text;
  EXPECT_FALSE(base::IsCanceled(resp.error()));
}

TEST_F(HttpxClientTest, OverallLimitWhileReadingBodyKeepsTheResponse) {
  // The headers come at once, the body never within the limit.
  Fault({{"body_delay", 20}, {"body", "{\"a\":1}"}});
  auto resp = httpx::NewDirectClient(1500ms)->Do(base::Context::Background(), Get(Url()));
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  ASSERT_TRUE(resp->bodyError.has_value());
  EXPECT_NE(resp->bodyError->Text().find("deadline"), std::string::npos);
  EXPECT_FALSE(base::IsCanceled(*resp->bodyError));
}

TEST_F(HttpxClientTest, BodyCutShortKeepsWhatArrived) {
  Fault({{"body", "{\"Credentials\": {}}"}, {"close_after", 5}});
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(Url()));
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(resp->body, "{\"Cre");
  ASSERT_TRUE(resp->bodyError.has_value());
  EXPECT_NE(resp->bodyError->Text().find("unexpected EOF"), std::string::npos);
}

TEST_F(HttpxClientTest, BodyCapStopsReadingAtItsSize) {
  constexpr std::int64_t kMiB = 1 << 20;
  struct Case {
    const char* name;
    nlohmann::json fault;
    std::int64_t cap;
    bool tooLarge;
  };
  const Case cases[] = {
      {"exactly the cap", {{"body", std::string(1000, 'x')}}, 1000, false},
      {"one byte past it", {{"body", std::string(1000, 'x')}}, 999, true},
      {"without end", {{"endless", true}}, kMiB, true},
      {"without end, under an error status", {{"endless", true}, {"status", 503}}, kMiB, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fault(c.fault);
    httpx::Request req = Get(Url());
    req.maxBodyBytes = c.cap;
    // The limit only keeps a client that misses the cap from reading for as
    // long as the stand-in writes.
    auto resp = httpx::NewDirectClient(60s)->Do(base::Context::Background(), req);
    ASSERT_TRUE(resp.has_value()) << resp.error().Text();
    EXPECT_EQ(resp->status, c.fault.value("status", 200));
    EXPECT_LE(static_cast<std::int64_t>(resp->body.size()), c.cap);
    if (!c.tooLarge) {
      EXPECT_FALSE(resp->bodyError.has_value()) << resp->bodyError->Text();
      EXPECT_EQ(static_cast<std::int64_t>(resp->body.size()), c.cap);
      continue;
    }
    ASSERT_TRUE(resp->bodyError.has_value());
    EXPECT_TRUE(resp->bodyError->Is(httpx::BodyTooLarge())) << resp->bodyError->Text();
    EXPECT_EQ(resp->bodyError->Text(), "http: response body too large");
    EXPECT_FALSE(base::IsCanceled(*resp->bodyError));
    // The client went away: what the stand-in could write is the cap plus
    // what the socket buffers held, not the endless rest.
    const std::int64_t written = ReplyBytesOnceDone();
    EXPECT_GE(written, c.cap);
    EXPECT_LT(written, 32 * kMiB);
  }
}

TEST_F(HttpxClientTest, OverallLimitEndsABodyThatKeepsComing) {
  // Data keeps arriving, slowly, for longer than the limit.
  Fault({{"endless", true}, {"interval", 0.05}});
  auto resp = httpx::NewDirectClient(1500ms)->Do(base::Context::Background(), Get(Url()));
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  ASSERT_TRUE(resp->bodyError.has_value());
  EXPECT_NE(resp->bodyError->Text().find("deadline"), std::string::npos) << resp->bodyError->Text();
  EXPECT_FALSE(base::IsCanceled(*resp->bodyError));
  // The stand-in stops writing once the client has left.
  EXPECT_GE(ReplyBytesOnceDone(), 0);
}

TEST_F(HttpxClientTest, ConnectionClosedWithoutReply) {
  Fault({{"drop", true}});
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(Url()));
  ASSERT_FALSE(resp.has_value());
  EXPECT_NE(resp.error().Text().find("EOF"), std::string::npos) << resp.error().Text();
}

TEST_F(HttpxClientTest, CancellationAbortsASlowReply) {
  // Were the cancellation missed, the reply would come after the delay and
  // the call would succeed.
  Fault({{"delay", 20}});
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(200ms);
    cancel();
  });
  auto resp = httpx::NewDirectClient(0ms)->Do(ctx, Get(Url()));
  ASSERT_FALSE(resp.has_value());
  EXPECT_TRUE(base::IsCanceled(resp.error())) << resp.error().Text();
  EXPECT_EQ(resp.error().Text(), "Get \"" + Url() + "\": context canceled");
}

TEST_F(HttpxClientTest, CancellationWhileReadingTheBodyIsACancellation) {
  Fault({{"body_delay", 20}, {"body", "{}"}});
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  std::jthread canceller([cancel = cancel] {
    std::this_thread::sleep_for(300ms);
    cancel();
  });
  auto resp = httpx::NewDirectClient(0ms)->Do(ctx, Get(Url()));
  ASSERT_FALSE(resp.has_value());
  EXPECT_TRUE(base::IsCanceled(resp.error())) << resp.error().Text();
}

TEST_F(HttpxClientTest, AlreadyCancelledContextSendsNothing) {
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  cancel();
  auto resp = httpx::NewDirectClient(10s)->Do(ctx, Get(Url()));
  ASSERT_FALSE(resp.has_value());
  EXPECT_TRUE(base::IsCanceled(resp.error()));
  EXPECT_EQ(Stats()["requests"], 0);
}

TEST_F(HttpxClientTest, ProxyVariablesAreIgnored) {
  const std::string dead =
      "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort());
  const char* names[] = {"http_proxy",  "HTTP_PROXY", "https_proxy",
                         "HTTPS_PROXY", "ALL_PROXY",  "all_proxy"};
  for (const char* name : names) ::setenv(name, dead.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(Url()));
  for (const char* name : names) ::unsetenv(name);
  ASSERT_TRUE(resp.has_value()) << resp.error().Text();
  EXPECT_EQ(resp->status, 200);
  EXPECT_EQ(Stats()["requests"], 1);
}

TEST_F(HttpxClientTest, ConcurrentRequestsFromOneClient) {
  auto client = httpx::NewDirectClient(10s);
  std::vector<std::jthread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 3; ++j) {
        auto resp = client->Do(base::Context::Background(), Get(Url()));
        if (resp.has_value() && resp->status == 200) ++ok;
      }
    });
  }
  threads.clear();
  EXPECT_EQ(ok.load(), 24);
  EXPECT_EQ(Stats()["requests"], 24);
}

TEST_F(HttpxClientTest, InvalidHeadersAreRefusedBeforeSending) {
  auto req = Get(Url());
  req.headers = {{"Authorization", "OSS id:sig\r\nX-Injected: 1"}};
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), req);
  ASSERT_FALSE(resp.has_value());
  EXPECT_EQ(resp.error().Text().find("sig"), std::string::npos) << resp.error().Text();
  EXPECT_EQ(Stats()["requests"], 0);
}

TEST(NewRequestTest, RefusesWhatCannotBeSent) {
  struct Case {
    const char* method;
    const char* url;
    const char* expected;
  } cases[] = {
      {"GET", "ftp://127.0.0.1/x", "unsupported protocol scheme \"ftp\""},
      {"GET", "127.0.0.1:18080/api/sts", "unsupported protocol scheme \"\""},
      {"BAD METHOD", "http://127.0.0.1/x", "net/http: invalid method \"BAD METHOD\""},
      {"", "http://127.0.0.1/x", "net/http: invalid method \"\""},
      {"GET", "http://:8080/path", "http: no Host in request URL"},
      {"GET", "http://[::1/path", "parse \"http://[::1/path\": "},
  };
  for (const Case& c : cases) {
    auto req = httpx::NewRequest(c.method, c.url);
    ASSERT_FALSE(req.has_value()) << c.url;
    EXPECT_NE(req.error().Text().find(c.expected), std::string::npos) << req.error().Text();
  }
  auto ok = httpx::NewRequest("GET", "HTTP://127.0.0.1:1/api/sts");
  ASSERT_TRUE(ok.has_value()) << ok.error().Text();
  EXPECT_EQ(ok->method, "GET");
}

class HttpxTlsTest : public ::testing::Test {
 protected:
  testing_support::TempDir dir_;
};

TEST_F(HttpxTlsTest, SelfSignedCertificateFailsVerification) {
  ASSERT_TRUE(testing_support::MakeSelfSignedCert(dir_.path()));
  DevstackProcess tls("tls_server.py",
                      {"--cert", dir_.Join("cert.pem"), "--key", dir_.Join("key.pem")});
  ASSERT_TRUE(tls.ok());
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/api/sts";
  auto resp = httpx::NewDirectClient(10s)->Do(base::Context::Background(), Get(url));
  ASSERT_FALSE(resp.has_value());
  const std::string& text = resp.error().Text();
  EXPECT_NE(text.find("x509: "), std::string::npos) << text;
  EXPECT_NE(text.find("certificate"), std::string::npos) << text;
}

TEST_F(HttpxTlsTest, SilentServerRunsOutTheHandshakeLimit) {
  DevstackProcess tls("tls_server.py", {"--stall"});
  ASSERT_TRUE(tls.ok());
  httpx::TransportOptions options;
  options.tlsHandshakeTimeout = 300ms;
  httpx::Client client(httpx::NewTransport(options), 0ms);
  const std::string url = "https://127.0.0.1:" + std::to_string(tls.port()) + "/";
  auto resp = client.Do(base::Context::Background(), Get(url));
  ASSERT_FALSE(resp.has_value());
  EXPECT_NE(resp.error().Text().find("TLS handshake timeout"), std::string::npos)
      << resp.error().Text();
}

}  // namespace
