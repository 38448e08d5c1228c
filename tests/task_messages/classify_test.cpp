/*
 * Table-driven checks of the three classifiers that turn extraction, credential-service and upload
 * failures into short messages for the user. Each row names a case, gives an optional error and
 * states the exact message expected. ExpectAll runs one classifier over a table and prints the
 * row's label and error text on a mismatch. Where an error text holds two needles, the row pins
 * which one wins.
 */
#include "task/classify.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using base::Error;

// One table row: a label for failure output, the error handed to the classifier (nullopt for
// none), and the message expected byte for byte.
struct Case {
  std::string what;
  std::optional<Error> err;
  std::string want;
};

// "prefix: cause", the way the producers wrap lower-level errors.
Error Wrapped(const std::string& prefix, const std::string& cause) {
  // Several rows need the wrapped text to read as prefix, colon and cause, because some
  // classifiers quote the whole text back.
  return Error::Wrap(prefix, Error(cause));
}

// The classifier is taken as a plain function pointer, so each of the three classify functions,
// which share one signature, can be passed in directly.
void ExpectAll(const std::vector<Case>& cases,
               std::string (*classify)(const std::optional<Error>&)) {
  for (const Case& c : cases) {
    EXPECT_EQ(classify(c.err), c.want)
        << c.what << ": " << (c.err ? c.err->Text() : std::string("<none>"));
  }
}

TEST(ClassifyExtractErr, WalksEveryRow) {
  // These messages are shared by several rows and must equal the classifier's output exactly.
  const std::string moved = "视频文件已被移动或删除，请重新选择";
  const std::string broken = "视频文件已损坏或不是有效的视频";
  const std::string codec = "视频编码不被支持，请先转成 H.264 mp4";
  const std::string duration = "无法读取视频时长（可能编码不被支持）";
  // Precedence pinned here: a cancellation object wins even when wrapped around text naming a
  // missing file, while the bare word canceled and a deadline fall to the generic message. A
  // missing-file line beats invalid data that follows it. Only the casings listed match, so
  // all-capitals text falls through. The bare invalid-duration prefix with no cause gives the
  // generic message rather than the duration one.
  ExpectAll(
      {
          {"no error", std::nullopt, "预处理失败"},
          {"cancellation", base::Canceled(), "已取消"},
          {"wrapped cancellation beats a missing-file text",
           Error::Wrap("抽帧 /v/No such file.mp4", base::Canceled()), "已取消"},
          {"the cancellation's wording alone is no cancellation", Error("context canceled"),
           "预处理失败"},
          {"a deadline is a failure, not a cancellation", Error("context deadline exceeded"),
           "预处理失败"},
          {"extractor: no path", Error("找不到视频文件"), moved},
          {"extractor: no file at path", Error("找不到视频文件: /videos/clip.mp4"), moved},
          {"ffmpeg: missing input",
           Wrapped("ffmpeg 抽帧失败", "/videos/clip.mp4: No such file or directory"), moved},
          {"lower-case missing file", Error("open /videos/clip.mp4: no such file or directory"),
           moved},
          {"missing file listed before invalid data",
           Error("/a.mp4: No such file or directory\n/a.mp4: Invalid data found when processing "
                 "input"),
           moved},
          {"ffmpeg: permission", Error("/videos/clip.mp4: Permission denied"),
           "无权限读取视频文件"},
          {"lower-case permission", Error("open /videos/clip.mp4: permission denied"),
           "无权限读取视频文件"},
          {"mp4 without index",
           Error("[mov,mp4,m4a,3gp,3g2,mj2 @ 0x5581] moov atom not found\n"
                 "/videos/clip.mp4: Invalid data found when processing input"),
           broken},
          {"ffmpeg: invalid data",
           Error("/videos/clip.mkv: Invalid data found when processing input"), broken},
          {"lower-case invalid data", Error("invalid data found in stream"), broken},
          {"codec parameters",
           Error("[mpegts @ 0x1] Could not find codec parameters for stream 0 (Video: none): "
                 "unknown codec"),
           codec},
          {"lower-case decoder", Error("decoder not found for hevc"), codec},
          {"ffmpeg decoder", Error("Decoder not found"), codec},
          {"decoding failed", Error("Error while decoding for stream #0:0 failed"), codec},
          {"probe without a usable duration",
           Wrapped("视频时长无效", "  Duration: N/A, start: 0.000000, bitrate: N/A"), duration},
          {"lower-case duration", Error("视频时长无效: unknown duration"), duration},
          {"installer: cache dir", Wrapped("ffmpeg unavailable: cache dir", "$HOME is not defined"),
           "预处理组件初始化失败"},
          {"installer: write", Wrapped("ffmpeg unavailable: write", "disk full"),
           "预处理组件初始化失败"},
          {"not found wording", Error("ffmpeg not found"), "预处理组件初始化失败"},
          {"zero duration", Error("视频时长无效"), "预处理失败"},
          {"frames folder", Wrapped("创建帧目录失败", "mkdir /tmp/w/frames: file exists"),
           "预处理失败"},
          {"case matters", Error("NO SUCH FILE"), "预处理失败"},
          {"ffmpeg failure without needle", Error("exit status 1\nConversion failed!"),
           "预处理失败"},
      },
      task::classifyExtractErr);
}

// Status codes map by family: 401 and 403 give the refusal message, and 500 and 502 give the
// server-fault one. Other codes, such as 404 or 429, quote the whole error text after the prefix.
// A certificate complaint inside a TLS error gives the certificate message. A handshake time-out
// gives the TLS message, not the time-out one. A capital-C Connection refused does not match the
// refusal row and falls to the generic network message, as does an unrelated configuration error.
TEST(ClassifySTSErr, WalksEveryRow) {
  // Shared by three time-out spellings: an i/o timeout, a client deadline text and a capitalised
  // Timeout.
  const std::string timeout = "鉴权失败：网络超时";
  ExpectAll(
      {
          {"no error", std::nullopt, "鉴权失败"},
          {"status 401", Error("STS HTTP 401"), "鉴权失败：服务器拒绝（401/403）"},
          {"status 403", Error("STS HTTP 403"), "鉴权失败：服务器拒绝（401/403）"},
          {"status 502", Error("STS HTTP 502"), "鉴权失败：服务器异常（5xx）"},
          {"status 500", Error("STS HTTP 500"), "鉴权失败：服务器异常（5xx）"},
          {"status 404 is quoted", Error("STS HTTP 404"), "鉴权失败：STS HTTP 404"},
          {"other status quotes the whole text", Wrapped("请求 STS", "STS HTTP 429"),
           "鉴权失败：请求 STS: STS HTTP 429"},
          {"bad json", Wrapped("解析 STS 响应失败", "unexpected character at 1"),
           "鉴权失败：服务器响应格式异常"},
          {"no credentials", Error("STS 响应缺少凭证"), "鉴权失败：服务器未返回凭证"},
          {"no url", Error("STS URL 未配置"), "鉴权失败：STS URL 未配置"},
          {"unknown host", Wrapped("请求 STS", "lookup sts.example.invalid: no such host"),
           "鉴权失败：DNS 解析失败（检查网络）"},
          {"resolver",
           Wrapped("请求 STS", "lookup sts.example.com on 127.0.0.53:53: server misbehaving"),
           "鉴权失败：DNS 解析失败（检查网络）"},
          {"refused", Wrapped("请求 STS", "dial tcp 127.0.0.1:18080: connect: connection refused"),
           "鉴权失败：连接被拒绝（防火墙 / 服务未启）"},
          {"certificate inside a tls error",
           Wrapped("请求 STS",
                   "tls: failed to verify certificate: x509: certificate signed by unknown "
                   "authority"),
           "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）"},
          {"expired certificate",
           Wrapped("请求 STS", "SSL certificate problem: certificate has expired"),
           "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）"},
          {"tls alert", Wrapped("请求 STS", "tls: handshake failure"), "鉴权失败：TLS 握手失败"},
          {"handshake time-out ends on tls", Wrapped("请求 STS", "net/http: TLS handshake timeout"),
           "鉴权失败：TLS 握手失败"},
          {"socket time-out",
           Wrapped("请求 STS", "read tcp 127.0.0.1:5->127.0.0.1:18080: i/o timeout"), timeout},
          {"overall limit",
           Wrapped("请求 STS",
                   "context deadline exceeded (Client.Timeout exceeded while awaiting headers)"),
           timeout},
          {"capitalised time-out", Wrapped("请求 STS", "Timeout was reached"), timeout},
          {"cut short", Wrapped("请求 STS", "unexpected EOF"), "鉴权失败：连接被中断"},
          {"unreachable", Wrapped("请求 STS", "connect: network is unreachable"),
           "鉴权失败：网络不可达"},
          {"capital C refusal falls through",
           Wrapped("请求 STS", "Failed to connect to 127.0.0.1 port 18080: Connection refused"),
           "鉴权失败：网络异常"},
          {"endpoint missing",
           Error("OSS Endpoint/Bucket 未配置（STS 接口未返回，且本地预置为空）"),
           "鉴权失败：网络异常"},
      },
      task::classifySTSErr);
}

// Service error codes decide first: AccessDenied and InvalidAccessKeyId give the refusal message,
// and InvalidBucketName and NoSuchBucket give the bucket one. The TLS needle is found anywhere in
// the text, even inside a quoted object key, and so wins over a connection refusal, which has no
// row of its own. A refusal whose body hit the size cap carries an empty ErrorCode and so gets the
// generic message.
TEST(ClassifyUploadErr, WalksEveryRow) {
  const std::string timeout = "上传失败：网络超时";
  // Unlike the extraction table, here a deadline text counts as a time-out, and a reset and an
  // unexpected EOF share the interrupted message.
  const std::string cut = "上传失败：连接被中断（重试看看）";
  ExpectAll(
      {
          {"no error", std::nullopt, "上传失败"},
          {"access denied",
           Error("oss: service returned error: StatusCode=403, ErrorCode=AccessDenied, "
                 "ErrorMessage=\"The bucket you access does not belong to you.\", "
                 "RequestId=65F1A2B3C4"),
           "上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）"},
          {"unknown key id", Error("StatusCode=403, ErrorCode=InvalidAccessKeyId"),
           "上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）"},
          {"bad bucket name", Error("StatusCode=400, ErrorCode=InvalidBucketName"),
           "上传失败：Bucket 配置错误"},
          {"no bucket",
           Error("oss: service returned error: StatusCode=404, ErrorCode=NoSuchBucket, "
                 "ErrorMessage=\"The specified bucket does not exist.\""),
           "上传失败：Bucket 配置错误"},
          {"unknown host", Error("lookup brisquel.oss-cn-hangzhou.aliyuncs.com: no such host"),
           "上传失败：DNS 解析失败"},
          {"resolver", Error("lookup oss.example.com on 127.0.0.53:53: server misbehaving"),
           "上传失败：DNS 解析失败"},
          {"certificate", Error("tls: failed to verify certificate: x509: certificate has expired"),
           "上传失败：HTTPS 证书校验失败"},
          {"tls", Error("remote error: tls: internal error"), "上传失败：TLS 握手失败"},
          {"tls held in a quoted key",
           Wrapped("PUT images/tls教程.zip",
                   "dial tcp 127.0.0.1:9000: connect: connection refused"),
           "上传失败：TLS 握手失败"},
          {"time-out", Error("read tcp: i/o timeout"), timeout},
          {"capitalised time-out", Error("Operation Timeout"), timeout},
          {"deadline", Error("context deadline exceeded"), timeout},
          {"reset", Error("read tcp 127.0.0.1:5->127.0.0.1:9000: read: connection reset by peer"),
           cut},
          {"cut short", Error("unexpected EOF"), cut},
          {"refused has no row", Error("dial tcp 127.0.0.1:9000: connect: connection refused"),
           "上传失败：网络异常"},
          {"unreachable has no row", Error("connect: network is unreachable"),
           "上传失败：网络异常"},
          {"local bucket check", Error("bucket name invalid"), "上传失败：网络异常"},
          {"unreadable answer", Error("oss: the service sent an unreadable UploadPart reply"),
           "上传失败：网络异常"},
          {"answer past the cap", Error("http: response body too large"), "上传失败：网络异常"},
          {"refusal past the cap",
           Wrapped("oss: service returned error: StatusCode=403, ErrorCode=, ErrorMessage=\"\", "
                   "RequestId=65F1A2B3C4D5E6F708192A3B",
                   "http: response body too large"),
           "上传失败：网络异常"},
      },
      task::classifyUploadErr);
}

}  // namespace
