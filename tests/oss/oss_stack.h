#pragma once

// The credentials stand-in and the OSS stand-in behind it, for tests that
// upload for real over loopback, plus the helpers to read what the OSS
// stand-in saw.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sts/credentials.h"
#include "support/devstack.h"
#include "support/temp_env.h"

namespace testing_support {

// One request as the OSS stand-in logged it.
struct LoggedRequest {
  std::string method;
  std::string op;  // "PutObject", "UploadPart", ...
  std::string key;
  std::string query;
  int part = 0;
  std::int64_t bodySize = 0;
  int status = 0;  // 0 when the connection was cut
  double start = 0;
  double end = 0;
  std::map<std::string, std::string> headers;
};

struct StoredObject {
  std::int64_t size = 0;
  std::string sha256;
};

class OssStack {
 public:
  static constexpr const char* kBucket = "brisquel-frames";

  // extraOssArgs go to the OSS stand-in (for instance --tls-cert/--tls-key).
  explicit OssStack(const std::vector<std::string>& extraOssArgs = {});

  bool ok() const { return sts_.ok() && oss_.ok(); }
  // Where the OSS stand-in listens, as "http://127.0.0.1:<port>".
  std::string Endpoint() const { return oss_.BaseURL(); }
  int OssPort() const { return oss_.port(); }

  // Fresh temporary credentials from the credentials stand-in, aimed at the
  // OSS stand-in's bucket. expiresIn may be negative for a key that has
  // already run out.
  std::shared_ptr<sts::Credentials> Issue(int expiresIn = 3600);

  // Disarms every fault and forgets the request log.
  void Reset();
  void ClearLog();
  void AddFault(const nlohmann::json& fault);
  std::vector<LoggedRequest> Log();
  std::vector<LoggedRequest> Log(const std::string& op);
  std::optional<StoredObject> Object(const std::string& key);
  // Unfinished multipart uploads as the stand-in holds them.
  nlohmann::json Uploads();

 private:
  TempDir dataDir_;
  DevstackProcess sts_;
  DevstackProcess oss_;
};

// The largest number of logged requests of that operation whose intervals
// overlap at one moment.
int MaxInFlight(const std::vector<LoggedRequest>& log, const std::string& op);

// Writes size pseudo-random bytes (a fixed sequence per seed).
void WriteRandomFile(const std::string& path, std::int64_t size, unsigned seed);
// Lower-case hex SHA-256 of the file's bytes.
std::string FileSha256(const std::string& path);

}  // namespace testing_support
