/*
 * Turns a refused OSS response into ServiceErrorInfo and then into error text with secrets masked.
 * ParseServiceError starts from the status and the request-id header. FillFromXml then takes Code,
 * Message and RequestId from the body or, failing that, from the decoded x-oss-err header.
 * MakeServiceError formats the result and passes the whole text through MaskSecrets.
 */
#include "oss/service_error.h"

#include <pugixml.hpp>

#include "base/strings.h"
#include "oss/crypto.h"

namespace oss {
namespace {

bool FillFromXml(std::string_view xml, ServiceErrorInfo& info) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return false;
  pugi::xml_node error = doc.child("Error");
  if (!error) return false;
  info.code = error.child_value("Code");
  info.message = error.child_value("Message");
  const std::string requestId = error.child_value("RequestId");
  // Code and Message are overwritten even when empty, but RequestId replaces the header value only
  // when the document carries one.
  if (!requestId.empty()) info.requestId = requestId;
  return true;
}

}  // namespace

ServiceErrorInfo ParseServiceError(const httpx::Response& resp) {
  ServiceErrorInfo info;
  info.statusCode = resp.status;
  info.requestId = resp.Header("x-oss-request-id");
  // A body that is not an <Error> document falls through to the header, so a non-XML body does not
  // hide an x-oss-err value.
  if (!resp.body.empty() && FillFromXml(resp.body, info)) return info;
  const std::string encoded = resp.Header("x-oss-err");
  if (!encoded.empty()) {
    auto decoded = Base64Decode(encoded);
    if (decoded) FillFromXml(*decoded, info);
  }
  return info;
}

std::string MaskSecrets(std::string text, const std::vector<std::string>& secrets) {
  for (const std::string& secret : secrets) {
    if (secret.empty()) continue;
    std::size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
      text.replace(pos, secret.size(), "***");
      // Skipping past the inserted "***" keeps it from being searched again, so a secret such as
      // "*" cannot loop forever.
      pos += 3;
    }
  }
  return text;
}

base::Error MakeServiceError(const ServiceErrorInfo& info,
                             const std::vector<std::string>& secrets) {
  std::string text = base::Sprintf(
      "oss: service returned error: StatusCode=%d, ErrorCode=%s, ErrorMessage=\"%s\", RequestId=%s",
      info.statusCode, info.code.c_str(), info.message.c_str(), info.requestId.c_str());
  // The full formatted text is masked, so a secret echoed inside the code, the message or the
  // request id is hidden as well.
  return base::Error(MaskSecrets(std::move(text), secrets));
}

}  // namespace oss
