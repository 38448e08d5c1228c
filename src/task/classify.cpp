#include "task/classify.h"

#include <string_view>
#include <vector>

namespace task {
namespace {

// One row of a message table: the first needle found in the error's text
// selects the row. quoteError rows append the error's own text to the message.
struct MessageRow {
  std::vector<std::string_view> needles;
  std::string_view message;
  bool quoteError = false;
};

struct MessageTable {
  std::string_view noError;
  std::vector<MessageRow> rows;
  std::string_view fallback;
};

std::string Lookup(const MessageTable& table, const std::string& text) {
  for (const MessageRow& row : table.rows) {
    for (std::string_view needle : row.needles) {
      if (text.find(needle) == std::string::npos) continue;
      std::string message(row.message);
      if (row.quoteError) message += text;
      return message;
    }
  }
  return std::string(table.fallback);
}

// The producers' texts (the extractor, FFmpeg, the credentials client, the
// HTTP and OSS layers) are spelled to meet these needles; change both together.
const MessageTable& ExtractTable() {
  static const MessageTable table{
      "预处理失败",
      {
          {{"找不到视频文件", "No such file", "no such file"},
           "视频文件已被移动或删除，请重新选择"},
          {{"Permission denied", "permission denied"}, "无权限读取视频文件"},
          {{"moov atom not found", "Invalid data found", "invalid data found"},
           "视频文件已损坏或不是有效的视频"},
          {{"Could not find codec parameters", "decoder not found", "Decoder not found",
            "decoding for stream"},
           "视频编码不被支持，请先转成 H.264 mp4"},
          {{"Duration", "duration"}, "无法读取视频时长（可能编码不被支持）"},
          {{"ffmpeg unavailable", "ffmpeg not found"}, "预处理组件初始化失败"},
      },
      "预处理失败",
  };
  return table;
}

const MessageTable& STSTable() {
  static const MessageTable table{
      "鉴权失败",
      {
          {{"STS HTTP 401", "STS HTTP 403"}, "鉴权失败：服务器拒绝（401/403）"},
          {{"STS HTTP 5"}, "鉴权失败：服务器异常（5xx）"},
          {{"STS HTTP"}, "鉴权失败：", true},
          {{"解析 STS"}, "鉴权失败：服务器响应格式异常"},
          {{"缺少凭证"}, "鉴权失败：服务器未返回凭证"},
          {{"URL 未配置"}, "鉴权失败：STS URL 未配置"},
          {{"no such host", "lookup "}, "鉴权失败：DNS 解析失败（检查网络）"},
          {{"connection refused"}, "鉴权失败：连接被拒绝（防火墙 / 服务未启）"},
          {{"x509", "certificate"}, "鉴权失败：HTTPS 证书校验失败（检查系统时间是否准确）"},
          {{"tls", "TLS"}, "鉴权失败：TLS 握手失败"},
          {{"i/o timeout", "deadline", "Timeout", "timeout"}, "鉴权失败：网络超时"},
          {{"EOF"}, "鉴权失败：连接被中断"},
          {{"unreachable"}, "鉴权失败：网络不可达"},
      },
      "鉴权失败：网络异常",
  };
  return table;
}

const MessageTable& UploadTable() {
  static const MessageTable table{
      "上传失败",
      {
          {{"AccessDenied", "InvalidAccessKeyId"},
           "上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）"},
          {{"InvalidBucketName", "NoSuchBucket"}, "上传失败：Bucket 配置错误"},
          {{"no such host", "lookup "}, "上传失败：DNS 解析失败"},
          {{"x509", "certificate"}, "上传失败：HTTPS 证书校验失败"},
          {{"tls", "TLS"}, "上传失败：TLS 握手失败"},
          {{"timeout", "Timeout", "deadline"}, "上传失败：网络超时"},
          {{"connection reset", "EOF"}, "上传失败：连接被中断（重试看看）"},
      },
      "上传失败：网络异常",
  };
  return table;
}

}  // namespace

std::string classifyExtractErr(const std::optional<base::Error>& err) {
  const MessageTable& table = ExtractTable();
  if (!err) return std::string(table.noError);
  // A removal or shutdown is not a fault of the video, whatever else the text says.
  if (base::IsCanceled(*err)) return "已取消";
  return Lookup(table, err->Text());
}

std::string classifySTSErr(const std::optional<base::Error>& err) {
  const MessageTable& table = STSTable();
  if (!err) return std::string(table.noError);
  return Lookup(table, err->Text());
}

std::string classifyUploadErr(const std::optional<base::Error>& err) {
  const MessageTable& table = UploadTable();
  if (!err) return std::string(table.noError);
  return Lookup(table, err->Text());
}

}  // namespace task
