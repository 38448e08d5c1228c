/*
 * Builds and reads the XML of multipart uploads and implements the Bucket calls for them. Each
 * Bucket method fills a Call with a method, key and query and passes it to send.
 * InitiateMultipartUpload returns the UploadId read by ParseInitiateResult, and that id is the
 * uploadId the other calls take. UploadPart streams a FileRange and returns the ETag header.
 * CompleteMultipartUpload posts the body from CompleteMultipartBody with its MD5, and ListParts
 * follows NextPartNumberMarker across pages through ParseListPartsResult.
 */
#include "oss/multipart.h"

#include <pugixml.hpp>

#include <cstdlib>
#include <memory>

#include "base/strings.h"
#include "oss/crypto.h"
#include "oss/file_range.h"

namespace oss {
namespace {

// Only &, < and > are replaced, which is enough for element text such as an ETag; quotes are left
// alone because the value is never placed in an attribute.
std::string XmlEscape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

base::Error BadReply(const char* what) {
  return base::Error(base::Sprintf("oss: the service sent an unreadable %s reply", what));
}

// ok is true only when at least one digit was read and nothing follows it. "" and "12a" both fail,
// as does the empty text that pugixml returns for a missing element.
long long ParseInt(const char* text, bool& ok) {
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  ok = end != text && *end == '\0';
  return value;
}

}  // namespace

std::string CompleteMultipartBody(const std::vector<UploadedPart>& parts) {
  std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CompleteMultipartUpload>";
  for (const UploadedPart& part : parts) {
    body += "<Part><PartNumber>" + std::to_string(part.number) + "</PartNumber><ETag>" +
            XmlEscape(part.etag) + "</ETag></Part>";
  }
  body += "</CompleteMultipartUpload>";
  return body;
}

base::Result<std::string> ParseInitiateResult(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return BadReply("InitiateMultipartUpload");
  // A missing element and an empty UploadId both give an empty string here and are reported as an
  // unreadable reply.
  std::string id = doc.child("InitiateMultipartUploadResult").child_value("UploadId");
  if (id.empty()) return BadReply("InitiateMultipartUpload");
  return id;
}

base::Result<ListPartsPage> ParseListPartsResult(const std::string& xml) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return BadReply("ListParts");
  pugi::xml_node root = doc.child("ListPartsResult");
  if (!root) return BadReply("ListParts");
  ListPartsPage page;
  // Only the exact text "true" counts as truncated, and NextPartNumberMarker is read only then; on
  // a last page it stays 0.
  page.truncated = std::string_view(root.child_value("IsTruncated")) == "true";
  bool ok = true;
  if (page.truncated) {
    page.nextMarker = static_cast<int>(ParseInt(root.child_value("NextPartNumberMarker"), ok));
    if (!ok) return BadReply("ListParts");
  }
  for (pugi::xml_node node : root.children("Part")) {
    UploadedPart part;
    // Each Part needs a numeric PartNumber and Size; the ETag is copied as sent, with no check.
    part.number = static_cast<int>(ParseInt(node.child_value("PartNumber"), ok));
    if (!ok) return BadReply("ListParts");
    part.size = ParseInt(node.child_value("Size"), ok);
    if (!ok) return BadReply("ListParts");
    part.etag = node.child_value("ETag");
    page.parts.push_back(std::move(part));
  }
  return page;
}

base::Result<std::string> Bucket::InitiateMultipartUpload(const base::Context& ctx,
                                                          const std::string& key) const {
  Call call;
  call.method = "POST";
  call.key = key;
  call.query = {{"uploads", ""}};
  call.contentType = ContentTypeForKey(key);
  auto resp = send(ctx, std::move(call));
  if (!resp) return resp.error();
  return ParseInitiateResult(resp->body);
}

base::Result<std::string> Bucket::UploadPart(
    const base::Context& ctx, const std::string& key, const std::string& uploadId, int number,
    const std::string& filePath, std::int64_t offset, std::int64_t size,
    std::function<void(std::int64_t)> onBodyProgress) const {
  // The FileRange is shared so that the reader and rewind callbacks copied into the Call keep the
  // open file alive for as long as send holds them. Open errors are returned before any request is
  // made.
  auto file = std::make_shared<FileRange>();
  if (auto ok = file->Open(filePath, offset, size); !ok) return ok.error();
  Call call;
  call.method = "PUT";
  call.key = key;
  call.query = {{"partNumber", std::to_string(number)}, {"uploadId", uploadId}};
  call.contentType = "application/octet-stream";
  call.bodyReader = [file](char* buf, std::size_t len) { return file->Read(buf, len); };
  // A resend starts again at offset, because seek restores the remaining count to size.
  call.bodyRewind = [file] { return file->Rewind(); };
  call.bodyLength = size;
  call.onBodyProgress = std::move(onBodyProgress);
  auto resp = send(ctx, std::move(call));
  if (!resp) return resp.error();
  std::string etag = resp->Header("ETag");
  if (etag.empty()) return BadReply("UploadPart");
  return etag;
}

base::Status Bucket::CompleteMultipartUpload(const base::Context& ctx, const std::string& key,
                                             const std::string& uploadId,
                                             const std::vector<UploadedPart>& parts) const {
  Call call;
  call.method = "POST";
  call.key = key;
  call.query = {{"uploadId", uploadId}};
  call.contentType = "application/xml";
  call.body = CompleteMultipartBody(parts);
  // Content-MD5 is the base64 of the raw MD5 digest of the exact body bytes that are sent.
  call.contentMd5 = Base64Encode(Md5(call.body));
  auto resp = send(ctx, std::move(call));
  if (!resp) return resp.error();
  return base::Status::Ok();
}

base::Status Bucket::AbortMultipartUpload(const base::Context& ctx, const std::string& key,
                                          const std::string& uploadId) const {
  Call call;
  call.method = "DELETE";
  call.key = key;
  call.query = {{"uploadId", uploadId}};
  auto resp = send(ctx, std::move(call));
  if (!resp) return resp.error();
  return base::Status::Ok();
}

base::Result<std::vector<UploadedPart>> Bucket::ListParts(const base::Context& ctx,
                                                          const std::string& key,
                                                          const std::string& uploadId) const {
  std::vector<UploadedPart> all;
  int marker = 0;
  // 10,000 parts at 1,000 a page: the bound only guards against a service
  // that never stops saying "truncated".
  for (int page = 0; page < 11; ++page) {
    Call call;
    call.method = "GET";
    call.key = key;
    call.query = {{"uploadId", uploadId},
                  {"max-parts", "1000"},
                  {"part-number-marker", std::to_string(marker)}};
    auto resp = send(ctx, std::move(call));
    if (!resp) return resp.error();
    auto parsed = ParseListPartsResult(resp->body);
    if (!parsed) return parsed.error();
    for (UploadedPart& part : parsed->parts) all.push_back(std::move(part));
    if (!parsed->truncated) return all;
    // A truncated page must move the marker forward. A repeated or lower marker would request the
    // same parts again, so it counts as an unreadable reply; for example, marker 0 with
    // NextPartNumberMarker 1000 makes the next request use 1000.
    if (parsed->nextMarker <= marker) return BadReply("ListParts");
    marker = parsed->nextMarker;
  }
  return BadReply("ListParts");
}

}  // namespace oss
