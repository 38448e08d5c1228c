/*
 * Turns a Checkpoint into a JSON document and back, and keeps it on disk. Encoding writes the
 * content fields plus "md5", the hex MD5 of the content's compact dump; decoding removes "md5",
 * recomputes it and refuses the document on a mismatch, a wrong magic or version, a missing field
 * or a wrong type, all with one error. SaveCheckpoint writes a temporary file and renames it over
 * the target; LoadCheckpoint reads the whole file and decodes it.
 */
#include "oss/checkpoint.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/paths.h"
#include "base/strings.h"
#include "oss/crypto.h"

namespace oss {
namespace {

constexpr const char* kMagic = "brisquel-oss-multipart-checkpoint";
constexpr int kVersion = 1;

// nlohmann::json keeps object keys sorted, so the dump and its digest do not depend on the order
// of the fields in a file.
nlohmann::json Content(const Checkpoint& cp) {
  nlohmann::json parts = nlohmann::json::array();
  for (const UploadedPart& p : cp.parts) {
    parts.push_back({{"number", p.number}, {"etag", p.etag}, {"size", p.size}});
  }
  return {{"magic", kMagic},
          {"version", kVersion},
          {"endpoint", cp.endpoint},
          {"bucket", cp.bucket},
          {"key", cp.key},
          {"file_path", cp.filePath},
          {"file_size", cp.fileSize},
          {"file_mtime_ns", cp.fileMtimeNs},
          {"part_size", cp.partSize},
          {"upload_id", cp.uploadId},
          {"parts", parts}};
}

// Hashes the compact dump, not the indented text written, so re-indenting a file does not break
// the check.
std::string Digest(const nlohmann::json& content) {
  return HexLower(Md5(content.dump()));
}

base::Error NotACheckpoint() {
  return base::Error("oss: not a valid checkpoint file");
}

}  // namespace

std::string EncodeCheckpoint(const Checkpoint& cp) {
  nlohmann::json doc = Content(cp);
  // "md5" is added after the digest is taken, so it is not part of what it covers.
  doc["md5"] = Digest(doc);
  return doc.dump(1) + "\n";
}

base::Result<Checkpoint> DecodeCheckpoint(const std::string& text) {
  try {
    nlohmann::json doc = nlohmann::json::parse(text);
    if (!doc.is_object() || !doc.contains("md5")) return NotACheckpoint();
    const std::string md5 = doc.at("md5").get<std::string>();
    doc.erase("md5");
    // The digest is checked before any field is read, so an edited value fails here even when its
    // type is right.
    if (md5 != Digest(doc)) return NotACheckpoint();
    if (doc.at("magic").get<std::string>() != kMagic || doc.at("version").get<int>() != kVersion) {
      return NotACheckpoint();
    }
    Checkpoint cp;
    cp.endpoint = doc.at("endpoint").get<std::string>();
    cp.bucket = doc.at("bucket").get<std::string>();
    cp.key = doc.at("key").get<std::string>();
    cp.filePath = doc.at("file_path").get<std::string>();
    cp.fileSize = doc.at("file_size").get<std::int64_t>();
    cp.fileMtimeNs = doc.at("file_mtime_ns").get<std::int64_t>();
    cp.partSize = doc.at("part_size").get<std::int64_t>();
    cp.uploadId = doc.at("upload_id").get<std::string>();
    for (const auto& p : doc.at("parts")) {
      cp.parts.push_back({p.at("number").get<int>(), p.at("etag").get<std::string>(),
                          p.at("size").get<std::int64_t>()});
    }
    return cp;
  } catch (const nlohmann::json::exception&) {
    return NotACheckpoint();
  }
}

base::Result<Checkpoint> LoadCheckpoint(const std::string& path) {
  std::ifstream in(base::ToPath(path), std::ios::binary);
  if (!in) return base::Error(base::Sprintf("open %s: %s", path.c_str(), std::strerror(errno)));
  std::ostringstream text;
  text << in.rdbuf();
  // An empty file is not an error here; it fails in decoding as not a checkpoint.
  if (in.bad()) return base::Error(base::Sprintf("read %s", path.c_str()));
  return DecodeCheckpoint(text.str());
}

base::Status SaveCheckpoint(const std::string& path, const Checkpoint& cp) {
  // The temporary file sits beside the target, so the rename stays on one file system.
  const std::string tmp = path + ".tmp";
  {
    std::ofstream out(base::ToPath(tmp), std::ios::binary | std::ios::trunc);
    if (!out) {
      return base::Error(
          base::Sprintf("write checkpoint %s: %s", tmp.c_str(), std::strerror(errno)));
    }
    out << EncodeCheckpoint(cp);
    // The stream is flushed and checked before the rename, so a failed write leaves the old record
    // in place.
    out.flush();
    if (!out) return base::Error(base::Sprintf("write checkpoint %s", tmp.c_str()));
  }
  std::error_code ec;
  std::filesystem::rename(base::ToPath(tmp), base::ToPath(path), ec);
  if (ec) {
    std::filesystem::remove(base::ToPath(tmp), ec);
    return base::PathError("rename", path, ec);
  }
  return base::Status::Ok();
}

}  // namespace oss
