/*
 * Keeps the program's settings: Load reads the per-user YAML file onto a record of defaults,
 * replaces non-positive values, and wraps the result in a Config store. The store guards one Data
 * record with a shared mutex. Snapshot and Save copy the record under a shared lock, and Replace
 * swaps it under an exclusive lock before saving. Save turns a copy into text with encode and
 * writes the whole file each time. On the first run, a missing file is created from the defaults.
 */
#include "config/config.h"

#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/files.h"
#include "base/paths.h"
#include "base/strings.h"

namespace config {
namespace fs = std::filesystem;

// These values fill every key the file leaves out, because decodeInto starts from them, and
// mergeDefaults uses them again for values of 0 or less.
Data DefaultData() {
  Data d;
  d.Concurrency = 2;
  d.Output.LongEdge = 1280;
  d.Output.JpgQuality = 90;
  d.Upload.MultipartThresholdMB = 100;
  d.Upload.PartSizeMB = 5;
  d.Upload.ParallelParts = 3;
  return d;
}

std::unique_ptr<Config> Default() {
  return std::make_unique<Config>(DefaultData(), std::string());
}

// A failed lookup of the configuration folder is passed up unchanged; nothing is created here.
base::Result<std::string> appDataDir() {
  auto dir = base::UserConfigDir();
  if (!dir) return dir.error();
  return base::FromPath(base::ToPath(*dir) / "morvalen");
}

base::Result<std::string> DefaultPath() {
  auto dir = appDataDir();
  if (!dir) return dir.error();
  return base::FromPath(base::ToPath(*dir) / "config.yaml");
}

// Replaces only values of 0 or less, so a file with concurrency 0 and part_size_mb -3 gives 2 and
// 5. A jpg_quality of 150 is kept as it is.
Data mergeDefaults(Data d) {
  const Data def = DefaultData();
  auto fix = [](std::int64_t& v, std::int64_t fallback) {
    if (v <= 0) v = fallback;
  };
  fix(d.Concurrency, def.Concurrency);
  fix(d.Output.LongEdge, def.Output.LongEdge);
  fix(d.Output.JpgQuality, def.Output.JpgQuality);
  fix(d.Upload.MultipartThresholdMB, def.Upload.MultipartThresholdMB);
  fix(d.Upload.PartSizeMB, def.Upload.PartSizeMB);
  fix(d.Upload.ParallelParts, def.Upload.ParallelParts);
  return d;
}

// Writes all six fields in a fixed order under the same keys decodeInto reads, so a saved record
// loads back equal.
std::string encode(const Data& d) {
  return base::Sprintf(
      "concurrency: %lld\n"
      "output:\n"
      "    long_edge: %lld\n"
      "    jpg_quality: %lld\n"
      "upload:\n"
      "    multipart_threshold_mb: %lld\n"
      "    part_size_mb: %lld\n"
      "    parallel_parts: %lld\n",
      static_cast<long long>(d.Concurrency), static_cast<long long>(d.Output.LongEdge),
      static_cast<long long>(d.Output.JpgQuality),
      static_cast<long long>(d.Upload.MultipartThresholdMB),
      static_cast<long long>(d.Upload.PartSizeMB), static_cast<long long>(d.Upload.ParallelParts));
}

namespace {

// Decodes one integer field when its key is present with a value; a key with
// no value (null) keeps what the field holds.
void decodeInt(const YAML::Node& map, const char* key, std::int64_t& field) {
  YAML::Node v = map[key];
  if (!v.IsDefined() || v.IsNull()) return;
  // A quoted scalar is text even when it spells a number ("4"), and text
  // never fits an integer field.
  if (!v.IsScalar() || v.Tag() == "!") {
    throw YAML::TypedBadConversion<std::int64_t>(v.Mark());
  }
  // Throws when the plain scalar does not read as a whole integer, such as abc; decodeInto catches
  // this as a parse error.
  field = v.as<std::int64_t>();
}

// Decodes a nested mapping; null or absent keeps the defaults, any other
// non-mapping is a type mismatch.
template <typename Fn>
void decodeMap(const YAML::Node& map, const char* key, Fn&& fn) {
  YAML::Node v = map[key];
  if (!v.IsDefined() || v.IsNull()) return;
  if (!v.IsMap()) {
    // For example, "output: [1, 2]" fails with "cannot decode sequence into output".
    throw YAML::Exception(v.Mark(), std::string("cannot decode ") +
                                        (v.IsScalar() ? "scalar" : "sequence") + " into " + key);
  }
  fn(v);
}

// d already holds the defaults on entry, and only fields whose keys hold a value are overwritten.
base::Status decodeInto(const std::string& text, Data& d) {
  try {
    YAML::Node root = YAML::Load(text);
    // An empty file, or one with only comments, loads as null and leaves every default in place.
    if (!root.IsDefined() || root.IsNull()) return {};
    if (!root.IsMap()) {
      throw YAML::Exception(root.Mark(), "cannot decode document into settings");
    }
    decodeInt(root, "concurrency", d.Concurrency);
    decodeMap(root, "output", [&](const YAML::Node& out) {
      decodeInt(out, "long_edge", d.Output.LongEdge);
      decodeInt(out, "jpg_quality", d.Output.JpgQuality);
    });
    decodeMap(root, "upload", [&](const YAML::Node& up) {
      decodeInt(up, "multipart_threshold_mb", d.Upload.MultipartThresholdMB);
      decodeInt(up, "part_size_mb", d.Upload.PartSizeMB);
      decodeInt(up, "parallel_parts", d.Upload.ParallelParts);
    });
  } catch (const YAML::Exception& e) {
    // Syntax errors and type mismatches alike come back as one error prefixed "parse config".
    return base::Error::Wrap("parse config", base::Error(e.what()));
  }
  return {};
}

// ec is set on every failure, so Load can tell a missing file (first run) from any other error.
base::Result<std::string> readFile(const std::string& path, std::error_code& ec) {
  ec.clear();
  fs::path p = base::ToPath(path);
  auto st = fs::status(p, ec);
  if (ec) return base::PathError("open", path, ec);
  // A folder at the settings path is reported as such, and the first-run path is not taken.
  if (fs::is_directory(st)) {
    ec = std::make_error_code(std::errc::is_a_directory);
    return base::Error("read " + path + ": is a directory");
  }
  std::ifstream in(p, std::ios::binary);
  if (!in) {
    // errno can be 0 after a failed open; EIO keeps ec non-empty, so such a failure is never taken
    // for a missing file.
    ec = std::error_code(errno ? errno : EIO, std::generic_category());
    return base::PathError("open", path, ec);
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  if (in.bad()) {
    ec = std::make_error_code(std::errc::io_error);
    return base::PathError("read", path, ec);
  }
  return ss.str();
}

base::Status makeDirs(const std::string& dir) {
  return base::MakeDirs(dir, 0755);
}

}  // namespace

base::Result<std::unique_ptr<Config>> Load() {
  auto path = DefaultPath();
  if (!path) return path.error();
  auto store = std::make_unique<Config>(DefaultData(), *path);

  std::error_code ec;
  auto text = readFile(*path, ec);
  if (!text) {
    // Only a missing file leads here: the folder is made and the defaults are written before the
    // store is returned.
    if (base::IsNotFound(ec)) {
      auto dir = base::FromPath(base::ToPath(*path).parent_path());
      if (auto st = makeDirs(dir); !st) return st.error();
      if (auto st = store->Save(); !st) return st.error();
      return store;
    }
    return text.error();
  }

  Data d = DefaultData();
  if (auto st = decodeInto(*text, d); !st) return st.error();
  // The merged values stay in memory; the file keeps what the user wrote.
  return std::make_unique<Config>(mergeDefaults(d), *path);
}

// A copy taken under the shared lock, so a reader never sees a record that Replace has only half
// written.
Data Config::Snapshot() const {
  std::shared_lock lock(mu_);
  return data_;
}

// The exclusive lock is released before Save, which takes the shared lock itself; holding it would
// block on the non-recursive mutex. If Save fails, memory still holds the new record.
base::Status Config::Replace(const Data& data) {
  {
    std::unique_lock lock(mu_);
    data_ = data;
  }
  return Save();
}

base::Status Config::Save() const {
  Data copy;
  {
    std::shared_lock lock(mu_);
    copy = data_;
  }
  const std::string text = encode(copy);
  // A store without a path, as from Default, succeeds here with nothing written.
  if (path_.empty()) return {};

  fs::path p = base::ToPath(path_);
  // The folder is made again on every save, in case it was removed after Load.
  if (auto st = makeDirs(base::FromPath(p.parent_path())); !st) return st.error();
  return base::WriteWholeFile(path_, std::as_bytes(std::span(text.data(), text.size())), 0644);
}

}  // namespace config
