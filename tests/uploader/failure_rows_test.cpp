// Every upload row of the failure classifier, reached by a real fault: the
// service's refusals, local checks, resolver, TLS, time limits and cut
// connections. No error text may carry the secret or the token.

#include <gtest/gtest.h>

#include "oss/bucket.h"
#include "oss/oss_stack.h"
#include "support/devstack.h"
#include "support/temp_env.h"
#include "task/classify.h"
#include "uploader/upload.h"

namespace {

using testing_support::OssStack;

constexpr std::int64_t kMiB = 1 << 20;

class FailureRows : public testing_support::OssStackTest {
 protected:
  void SetUp() override {
    OssStackTest::SetUp();
    file_ = MakeFile("frames.zip", 2 * kMiB, 5);
  }

  // Uploads with the credentials in one request (threshold 100 MiB) and
  // checks the message and that nothing secret leaked.
  void Expect(const std::shared_ptr<sts::Credentials>& creds, const std::string& message,
              config::UploadConfig cfg = {100, 5, 3}) {
    auto st = uploader::Upload(base::Context::Background(), creds, file_, "images/frames.zip", cfg,
                               nullptr);
    ASSERT_FALSE(st.ok());
    ExpectMessage(st.error(), *creds, message);
  }

  static void ExpectMessage(const base::Error& err, const sts::Credentials& creds,
                            const std::string& message) {
    const std::string& text = err.Text();
    EXPECT_EQ(task::classifyUploadErr(err), message) << text;
    EXPECT_EQ(text.find(creds.AccessKeySecret), std::string::npos) << "secret in error text";
    EXPECT_EQ(text.find(creds.SecurityToken), std::string::npos) << "token in error text";
  }

  std::string file_;
};

constexpr const char* kAuthRefused = "上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）";
constexpr const char* kBucketWrong = "上传失败：Bucket 配置错误";
constexpr const char* kGeneric = "上传失败：网络异常";

TEST_F(FailureRows, AccessDeniedFromTheService) {
  stack_->AddFault({{"op", "PutObject"},
                    {"status", 403},
                    {"code", "AccessDenied"},
                    {"message", "You have no right to access this object."}});
  Expect(stack_->Issue(), kAuthRefused);
}

TEST_F(FailureRows, AccessDeniedDuringAMultipartUpload) {
  stack_->AddFault({{"op", "UploadPart"}, {"part", 2}, {"status", 403}, {"code", "AccessDenied"}});
  Expect(stack_->Issue(), kAuthRefused, {1, 1, 2});
}

TEST_F(FailureRows, UnknownAndExpiredKeysAreInvalidAccessKeyIds) {
  auto unknown = stack_->Issue();
  unknown->AccessKeyId = "STS.NotIssuedByTheStandIn";
  Expect(unknown, kAuthRefused);
  auto expired = stack_->Issue(-60);
  Expect(expired, kAuthRefused);
  for (const auto& r : stack_->Log()) EXPECT_EQ(r.status, 403);
}

TEST_F(FailureRows, MissingBucketAndBadBucketNameFromTheService) {
  auto creds = stack_->Issue();
  creds->Bucket = "no-such-bucket";
  Expect(creds, kBucketWrong);
  stack_->AddFault({{"op", "PutObject"}, {"status", 400}, {"code", "InvalidBucketName"}});
  Expect(stack_->Issue(), kBucketWrong);
}

TEST_F(FailureRows, BucketNameRefusedLocallyGetsTheGenericMessage) {
  // The local check carries no service code, so it lands on the fallback.
  auto creds = stack_->Issue();
  creds->Bucket = "Bad_Bucket";
  Expect(creds, kGeneric);
  EXPECT_TRUE(stack_->Log().empty());
}

TEST_F(FailureRows, UnknownHost) {
  auto creds = stack_->Issue();
  creds->Endpoint = "http://brisquel-no-such-host.invalid";
  Expect(creds, "上传失败：DNS 解析失败");
}

TEST_F(FailureRows, SelfSignedCertificate) {
  testing_support::TempDir certDir;
  ASSERT_TRUE(testing_support::MakeSelfSignedCert(certDir.path()));
  testing_support::DevstackProcess tls(
      "oss_server.py", {"--static-key", "STS.tlskey:tlssecret:tlstoken", "--tls-cert",
                        certDir.Join("cert.pem"), "--tls-key", certDir.Join("key.pem")});
  ASSERT_TRUE(tls.ok());
  auto creds = std::make_shared<sts::Credentials>();
  creds->AccessKeyId = "STS.tlskey";
  creds->AccessKeySecret = "tlssecret";
  creds->SecurityToken = "tlstoken";
  creds->Bucket = OssStack::kBucket;
  creds->Endpoint = "https://127.0.0.1:" + std::to_string(tls.port());
  Expect(creds, "上传失败：HTTPS 证书校验失败");
}

TEST_F(FailureRows, TlsToAPlainHttpEndpoint) {
  auto creds = stack_->Issue();
  creds->Endpoint = "https://127.0.0.1:" + std::to_string(stack_->OssPort());
  Expect(creds, "上传失败：TLS 握手失败");
}

TEST_F(FailureRows, StallPastAShortenedLimit) {
  // The uploader's own client has no overall limit; a client with one shows
  // how its expiry is worded.
  stack_->AddFault({{"op", "PutObject"}, {"stall_seconds", 3}});
  auto st =
      MakeBucket(std::chrono::milliseconds(300)).PutObjectFromFile("images/frames.zip", file_);
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(base::IsCanceled(st.error()));
  ExpectMessage(st.error(), *creds_, "上传失败：网络超时");
}

TEST_F(FailureRows, ConnectionCutWhileTheBodyIsSent) {
  stack_->AddFault({{"op", "PutObject"}, {"cut_after_bytes", 64 * 1024}});
  Expect(stack_->Issue(), "上传失败：连接被中断（重试看看）");
}

TEST_F(FailureRows, ConnectionClosedWithoutAnAnswer) {
  stack_->AddFault({{"op", "PutObject"}, {"cut_after_bytes", 2 * kMiB}, {"cut_mode", "close"}});
  Expect(stack_->Issue(), "上传失败：连接被中断（重试看看）");
}

TEST_F(FailureRows, EndlessAnswerGetsTheGenericMessage) {
  // A broken endpoint streams an answer without end; the upload stops
  // reading it past the cap. Not even a refusal that starts like OSS's own
  // is taken at its word. Parts go one at a time, so that the last part
  // logged is the one answered without end.
  struct Case {
    const char* name;
    nlohmann::json fault;
    config::UploadConfig cfg;
  };
  const Case cases[] = {
      {"single request, success", {{"op", "PutObject"}, {"status", 200}}, {100, 5, 3}},
      {"single request, refusal",
       {{"op", "PutObject"},
        {"status", 403},
        {"body",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>AccessDenied</Code>"
         "</Error>\n"}},
       {100, 5, 3}},
      {"a part, success", {{"op", "UploadPart"}, {"part", 2}, {"status", 200}}, {1, 1, 1}},
      {"a part, refusal",
       {{"op", "UploadPart"}, {"part", 1}, {"status", 403}, {"framing", "close"}},
       {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    stack_->ClearLog();
    nlohmann::json fault = c.fault;
    fault["endless"] = true;
    stack_->AddFault(fault);
    // A fresh file each time: no checkpoint of an earlier case is resumed.
    file_ = MakeFile("endless" + std::to_string(&c - cases) + ".zip", 2 * kMiB, 6);
    Expect(stack_->Issue(), kGeneric, c.cfg);
    const std::int64_t written = stack_->ReplyBytesOnceDone(c.fault["op"]);
    EXPECT_GT(written, oss::kMaxReplyBytes);
    EXPECT_LT(written, 32 * oss::kMaxReplyBytes);
  }
}

TEST_F(FailureRows, RefusedConnectionAndWrongSecretGetTheGenericMessage) {
  auto refused = stack_->Issue();
  refused->Endpoint = "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort());
  Expect(refused, kGeneric);
  // The stand-in echoes the string it signed (which holds the token), as OSS
  // does; the client must not pass it on.
  auto wrong = stack_->Issue();
  wrong->AccessKeySecret = "not-the-issued-secret";
  Expect(wrong, kGeneric);
  ASSERT_EQ(stack_->Log("PutObject").size(), 1u);
}

}  // namespace
