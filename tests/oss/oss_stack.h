#pragma once

// The credentials stand-in and the OSS stand-in behind it, for tests that
// upload for real over loopback, plus the helpers to read what the OSS
// stand-in saw.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "oss/bucket.h"
#include "sts/client.h"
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
  int status = 0;         // 0 when the connection was cut
  std::string requestId;  // as the stand-in answered it
  double start = 0;
  double end = 0;
  std::map<std::string, std::string> headers;
  std::int64_t replyBytes = 0;  // body bytes of the answer written so far
  bool replyDone = true;        // false while an endless answer is being written
};

struct StoredObject {
  std::int64_t size = 0;
  std::string sha256;
};

// The OSS stand-in checks each request against the keys the credentials
// stand-in issued, and the credentials stand-in names the OSS stand-in, kBucket
// and kKeyPrefix in what it hands out.
class OssStack {
 public:
  static constexpr const char* kBucket = "brisquel-frames";
  static constexpr const char* kKeyPrefix = "images";

  // extraOssArgs go to the OSS stand-in (for instance --tls-cert/--tls-key).
  explicit OssStack(const std::vector<std::string>& extraOssArgs = {});

  bool ok() const { return ok_; }
  // Where the OSS stand-in listens, as "http://127.0.0.1:<port>".
  std::string Endpoint() const { return oss_.BaseURL(); }
  int OssPort() const { return oss_.port(); }
  // The folder the OSS stand-in keeps its objects in.
  const std::string& DataDir() const { return dataDir_.path(); }

  // Fresh temporary credentials from the credentials stand-in, aimed at the
  // OSS stand-in's bucket. expiresIn may be negative for a key that has
  // already run out.
  std::shared_ptr<sts::Credentials> Issue(int expiresIn = 3600);
  // The credentials service's address ("http://127.0.0.1:<port>/api/sts").
  std::string CredentialsURL() const;
  // A credentials client with an empty cache, aimed at the credentials
  // stand-in.
  std::shared_ptr<sts::Client> NewCredentialsClient() const;
  // Shapes the credentials stand-in's next reply (see sts_server.py).
  void CredentialsFault(const nlohmann::json& fault);
  // What the credentials stand-in saw of calls to CredentialsURL().
  nlohmann::json CredentialsStats();

  // Disarms every fault and forgets the request log.
  void Reset();
  void ClearLog();
  void AddFault(const nlohmann::json& fault);
  std::vector<LoggedRequest> Log();
  std::vector<LoggedRequest> Log(const std::string& op);
  // The body bytes of the answer to the last request of that operation, once
  // the stand-in has stopped writing it (an endless answer stops when the
  // client goes away, or at the stand-in's own bound of 64 MiB). Waits for
  // that without a time limit; -1 when there is no such request.
  std::int64_t ReplyBytesOnceDone(const std::string& op);
  std::optional<StoredObject> Object(const std::string& key);
  // Unfinished multipart uploads as the stand-in holds them.
  nlohmann::json Uploads();

 private:
  TempDir dataDir_;
  DevstackProcess sts_;
  DevstackProcess oss_;
  bool ok_ = false;
};

// The stand-in's bucket reached with these credentials through a client of
// its own with that overall time limit (0: none).
base::Result<oss::Bucket> StandInBucket(
    const sts::Credentials& creds,
    std::chrono::milliseconds overallLimit = std::chrono::milliseconds(0));

// A test suite sharing one OssStack. Before each test the stand-in has no
// fault armed and an empty log, and the test has fresh credentials and a
// folder of its own.
class OssStackTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { stack_ = new OssStack(); }
  static void TearDownTestSuite() {
    delete stack_;
    stack_ = nullptr;
  }
  void SetUp() override;

  // A file of size pseudo-random bytes in the test's folder.
  std::string MakeFile(const std::string& name, std::int64_t size, unsigned seed = 1);
  // StandInBucket with the test's credentials.
  oss::Bucket MakeBucket(std::chrono::milliseconds overallLimit = std::chrono::milliseconds(0));

  static inline OssStack* stack_ = nullptr;
  std::shared_ptr<sts::Credentials> creds_;
  TempDir dir_;
};

// Success, or a failure that shows the error's text.
testing::AssertionResult Ok(const base::Status& st);

// The largest number of logged requests of that operation whose intervals
// overlap at one moment.
int MaxInFlight(const std::vector<LoggedRequest>& log, const std::string& op);

// Writes size pseudo-random bytes (a fixed sequence per seed).
void WriteRandomFile(const std::string& path, std::int64_t size, unsigned seed);
// Lower-case hex SHA-256 of the file's bytes.
std::string FileSha256(const std::string& path);

}  // namespace testing_support
