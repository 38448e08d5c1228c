#include "sts/client.h"

#include "base/strings.h"
#include "sts/response.h"

namespace sts {

Client::Client(std::string url, std::string method, std::map<std::string, std::string> headers,
               Defaults defaults, std::shared_ptr<httpx::Client> http)
    : url_(std::move(url)),
      method_(std::move(method)),
      headers_(std::move(headers)),
      defaults_(std::move(defaults)),
      http_(std::move(http)) {}

base::Result<std::shared_ptr<const Credentials>> Client::Get(const base::Context& ctx) {
  std::lock_guard<std::mutex> lock(mu_);
  if (cached_ && !cached_->ExpiresSoon()) return cached_;
  if (url_.empty()) return base::Error("STS URL 未配置");

  base::Result<httpx::Request> req = httpx::NewRequest(method_, url_);
  if (!req) return req.error();
  for (const auto& [name, value] : headers_) req->SetHeader(name, value);
  req->SetHeader("Accept", "application/json");
  req->maxBodyBytes = kMaxReplyBytes;

  base::Result<httpx::Response> resp = http_->Do(ctx, *req);
  if (!resp) return base::Error::Wrap("请求 STS", resp.error());
  // A body cut short is decoded as far as it came and fails to decode; only
  // a cancellation while reading it is reported as what it is.
  if (resp->bodyError && base::IsCanceled(*resp->bodyError)) {
    return base::Error::Wrap("请求 STS", *resp->bodyError);
  }
  if (resp->status < 200 || resp->status > 299) {
    return base::Error(base::Sprintf("STS HTTP %d", resp->status));
  }

  // A reply that went on past any credentials reply was cut off unread; it
  // is not decoded, even where its start would pass.
  if (resp->bodyError && resp->bodyError->Is(httpx::BodyTooLarge())) {
    return base::Error("解析 STS 响应失败");
  }
  base::Result<response> decoded = decodeResponse(resp->body);
  if (!decoded) return base::Error("解析 STS 响应失败");
  std::optional<Credentials> picked = pickCreds(*decoded);
  if (!picked || picked->AccessKeyId.empty()) return base::Error("STS 响应缺少凭证");

  Credentials creds = std::move(*picked);
  if (creds.Bucket.empty()) creds.Bucket = defaults_.Bucket;
  if (creds.Endpoint.empty()) creds.Endpoint = defaults_.Endpoint;
  if (creds.KeyPrefix.empty()) creds.KeyPrefix = defaults_.KeyPrefix;
  creds.Endpoint = ensureScheme(creds.Endpoint);
  if (creds.Bucket.empty() || creds.Endpoint.empty()) {
    return base::Error("OSS Endpoint/Bucket 未配置（STS 接口未返回，且本地预置为空）");
  }
  cached_ = std::make_shared<const Credentials>(std::move(creds));
  return cached_;
}

std::shared_ptr<Client> NewClient(std::string url, std::string method,
                                  std::map<std::string, std::string> headers, Defaults defaults) {
  return std::make_shared<Client>(
      std::move(url), std::move(method), std::move(headers), std::move(defaults),
      httpx::NewDirectClient(
          std::chrono::duration_cast<std::chrono::milliseconds>(kRequestTimeout)));
}

}  // namespace sts
