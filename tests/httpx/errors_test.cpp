/*
 * Checks that DescribeFailure turns a TransferFailure into text containing an expected phrase. The
 * failure is built from a curl code, an OS errno, a certificate verify result and the transfer
 * stage. The text is then wrapped the way the credentials client and the upload wrap it. The test
 * checks that classifySTSErr and classifyUploadErr each map the wrapped text to the exact user
 * message in the row. Two standalone tests cover the wording of the overall time limit and the
 * fallback for a code with no row.
 */
#include "httpx/errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "base/error.h"
#include "task/classify.h"

namespace {

using httpx::Stage;
using httpx::TransferFailure;

// One row per network condition: the failure fields fed in, then the phrase the text must contain,
// then the exact message each classifier must return.
struct NetCase {
  const char* name;
  CURLcode code;
  int osErrno;
  // Nonzero only in the certificate rows; every other row leaves it 0.
  long verifyResult;
  Stage stage;
  const char* needle;  // the phrase the text must carry
  const char* stsMessage;
  const char* uploadMessage;
};

// Each network condition, worded by the table, ends on the classifier row
// that names it, for the credentials request and for the upload alike.
const NetCase kNetCases[] = {
    {"unknown host", CURLE_COULDNT_RESOLVE_HOST, 0, 0, Stage::kConnecting,
     "lookup nohost.invalid: no such host", "鉴权失败：DNS 解析失败（检查网络）",
     "上传失败：DNS 解析失败"},
    {"refused", CURLE_COULDNT_CONNECT, ECONNREFUSED, 0, Stage::kConnecting, "connection refused",
     "鉴权失败：连接被拒绝（防火墙 / 服务未启）", "上传失败：网络异常"},
    {"network unreachable", CURLE_COULDNT_CONNECT, ENETUNREACH, 0, Stage::kConnecting,
     "network is unreachable", "鉴权失败：网络不可达", "上传失败：网络异常"},
    {"host unreachable", CURLE_COULDNT_CONNECT, EHOSTUNREACH, 0, Stage::kConnecting, "unreachable",
     "鉴权失败：网络不可达", "上传失败：网络异常"},
    {"kernel connect time-out", CURLE_COULDNT_CONNECT, ETIMEDOUT, 0, Stage::kConnecting,
     "i/o timeout", "鉴权失败：网络超时", "上传失败：网络超时"},
    {"other connect failure", CURLE_COULDNT_CONNECT, EACCES, 0, Stage::kConnecting, "dial tcp",
     "鉴权失败：网络异常", "上传失败：网络异常"},
    {"dial limit", CURLE_OPERATION_TIMEDOUT, 0, 0, Stage::kConnecting, "i/o timeout",
     "鉴权失败：网络超时", "上传失败：网络超时"},
    {"handshake limit", CURLE_OPERATION_TIMEDOUT, 0, 0, Stage::kTlsHandshake,
     "TLS handshake timeout", "鉴权失败：TLS 握手失败", "上传失败：TLS 握手失败"},
    {"overall limit before headers", CURLE_OPERATION_TIMEDOUT, 0, 0, Stage::kAwaitingHeaders,
     "Client.Timeout", "鉴权失败：网络超时", "上传失败：网络超时"},
    {"overall limit in body", CURLE_OPERATION_TIMEDOUT, 0, 0, Stage::kReadingBody, "Client.Timeout",
     "鉴权失败：网络超时", "上传失败：网络超时"},
    {"self-signed", CURLE_PEER_FAILED_VERIFICATION, 0, 18, Stage::kTlsHandshake,
     "x509: certificate signed by unknown authority",
     "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）", "上传失败：HTTPS 证书校验失败"},
    {"expired", CURLE_PEER_FAILED_VERIFICATION, 0, 10, Stage::kTlsHandshake,
     "x509: certificate has expired", "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）",
     "上传失败：HTTPS 证书校验失败"},
    {"wrong host name", CURLE_PEER_FAILED_VERIFICATION, 0, 0, Stage::kTlsHandshake,
     "x509: certificate is not valid for nohost.invalid",
     "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）", "上传失败：HTTPS 证书校验失败"},
    {"unknown verdict", CURLE_PEER_FAILED_VERIFICATION, 0, 4711, Stage::kTlsHandshake,
     "x509: certificate", "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）",
     "上传失败：HTTPS 证书校验失败"},
    {"handshake failure", CURLE_SSL_CONNECT_ERROR, 0, 0, Stage::kTlsHandshake,
     "tls: ", "鉴权失败：TLS 握手失败", "上传失败：TLS 握手失败"},
    {"reset in handshake", CURLE_SSL_CONNECT_ERROR, ECONNRESET, 0, Stage::kTlsHandshake,
     "tls: ", "鉴权失败：TLS 握手失败", "上传失败：TLS 握手失败"},
    {"no reply", CURLE_GOT_NOTHING, 0, 0, Stage::kAwaitingHeaders, "EOF", "鉴权失败：连接被中断",
     "上传失败：连接被中断（重试看看）"},
    {"body cut short", CURLE_PARTIAL_FILE, 0, 0, Stage::kReadingBody, "unexpected EOF",
     "鉴权失败：连接被中断", "上传失败：连接被中断（重试看看）"},
    {"closed while reading", CURLE_RECV_ERROR, 0, 0, Stage::kAwaitingHeaders, "unexpected EOF",
     "鉴权失败：连接被中断", "上传失败：连接被中断（重试看看）"},
    {"reset while reading", CURLE_RECV_ERROR, ECONNRESET, 0, Stage::kAwaitingHeaders,
     "connection reset by peer", "鉴权失败：网络异常", "上传失败：连接被中断（重试看看）"},
    {"reset while sending", CURLE_SEND_ERROR, ECONNRESET, 0, Stage::kAwaitingHeaders,
     "connection reset by peer", "鉴权失败：网络异常", "上传失败：连接被中断（重试看看）"},
    {"read time-out", CURLE_RECV_ERROR, ETIMEDOUT, 0, Stage::kAwaitingHeaders, "i/o timeout",
     "鉴权失败：网络超时", "上传失败：网络超时"},
};

// Value-parameterised fixture; INSTANTIATE_TEST_SUITE_P below turns each kNetCases row into its
// own test.
class NetworkConditionTest : public ::testing::TestWithParam<NetCase> {};

TEST_P(NetworkConditionTest, TextCarriesItsPhraseAndLandsOnItsRow) {
  const NetCase& c = GetParam();
  TransferFailure f;
  f.code = c.code;
  f.osErrno = c.osErrno;
  f.verifyResult = c.verifyResult;
  f.stage = c.stage;
  // host and addr are set because some needles quote the name, e.g. "lookup nohost.invalid: no
  // such host" and "certificate is not valid for nohost.invalid".
  f.host = "nohost.invalid";
  f.addr = "nohost.invalid:443";
  const std::string text = httpx::DescribeFailure(f);
  // A substring check rather than equality, so wording around the phrase can change; the full text
  // is streamed on failure so a mismatch shows what was produced.
  EXPECT_NE(text.find(c.needle), std::string::npos) << text;
  // As the credentials client and the upload report them: behind their prefixes.
  const base::Error inner =
      base::Error::Wrap("Get \"https://nohost.invalid/api/sts\"", base::Error(text));
  // The credentials path carries one more prefix than the upload path, so each classifier must
  // find the condition beneath both wrapper layers.
  EXPECT_EQ(task::classifySTSErr(base::Error::Wrap("请求 STS", inner)), c.stsMessage) << text;
  EXPECT_EQ(task::classifyUploadErr(inner), c.uploadMessage) << text;
}

// Each row's name becomes its test name with every non-alphanumeric character turned into '_'. For
// example, "kernel connect time-out" becomes "kernel_connect_time_out". gtest rejects duplicate
// parameter names, so two rows must not reduce to the same string.
INSTANTIATE_TEST_SUITE_P(AllConditions, NetworkConditionTest, ::testing::ValuesIn(kNetCases),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& ch : name) {
                             // The cast to unsigned char is needed because passing a negative char
                             // to std::isalnum is undefined; the multibyte UTF-8 bytes of a
                             // non-ASCII name would be negative.
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Only the two stages after the connection is up are checked; host, errno and verify result stay
// at their defaults.
TEST(DescribeFailureTest, OverallLimitNamesDeadlineAndTimeout) {
  for (Stage stage : {Stage::kAwaitingHeaders, Stage::kReadingBody}) {
    TransferFailure f;
    f.code = CURLE_OPERATION_TIMEDOUT;
    f.stage = stage;
    const std::string text = httpx::DescribeFailure(f);
    EXPECT_NE(text.find("deadline"), std::string::npos) << text;
    EXPECT_NE(text.find("Timeout"), std::string::npos) << text;
  }
}

// CURLE_FILESIZE_EXCEEDED has no row in the table, so this exercises whatever fallback
// DescribeFailure has for unlisted codes: it must still produce some text.
TEST(DescribeFailureTest, UnlistedCodesStillGiveAText) {
  TransferFailure f;
  f.code = CURLE_FILESIZE_EXCEEDED;
  EXPECT_FALSE(httpx::DescribeFailure(f).empty());
}

}  // namespace
