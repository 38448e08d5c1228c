/*
 * Runs two Python test servers, one issuing credentials and one storing objects, configured with a
 * shared bucket and key prefix. It exposes their /_control endpoints to tests for configuration,
 * fault injection, request logs, pending uploads and stored objects. The constructor points the
 * object server at the credentials server, then tells the credentials server the object endpoint.
 * OssStackTest::SetUp resets state and issues fresh credentials before each test. Free helpers
 * build a bucket client from credentials, compute peak concurrency from a log, write reproducible
 * random files and hash them.
 */
#include "oss/oss_stack.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <thread>

#include "httpx/client.h"
#include "oss/client.h"

namespace testing_support {

// oss_'s arguments read sts_.BaseURL() and dataDir_.path(), so this relies on both being
// initialised before oss_; C++ fixes that order by member declaration order in the class.
OssStack::OssStack(const std::vector<std::string>& extraOssArgs)
    : sts_("sts_server.py", {"--bucket", kBucket, "--key-prefix", kKeyPrefix}),
      oss_("oss_server.py", [&] {
        std::vector<std::string> args = {"--sts-control", sts_.BaseURL(), "--data-dir",
                                         dataDir_.path(), "--bucket",     kBucket};
        args.insert(args.end(), extraOssArgs.begin(), extraOssArgs.end());
        return args;
      }()) {
  // If either server failed to start, the constructor returns here and ok_ is never set to true by
  // this constructor.
  if (!sts_.ok() || !oss_.ok()) return;
  const auto reply = sts_.Post("/_control/config", nlohmann::json{{"endpoint", Endpoint()}}.dump());
  ok_ = reply.status == 200;
  if (!ok_) ADD_FAILURE() << "configuring the credentials stand-in: " << reply.status;
}

// Sets the expiry first and then fetches a fresh credential set. A malformed reply records a test
// failure but still returns credentials, with bucket, endpoint and key prefix filled in from the
// stack.
std::shared_ptr<sts::Credentials> OssStack::Issue(int expiresIn) {
  EXPECT_EQ(sts_.Post("/_control/config", nlohmann::json{{"expires_in", expiresIn}}.dump()).status,
            200);
  const auto reply = sts_.Get("/api/sts");
  EXPECT_EQ(reply.status, 200);
  auto creds = std::make_shared<sts::Credentials>();
  try {
    // A missing key or a non-string value throws a subclass of nlohmann::json::exception, so both
    // land in the catch below.
    const auto doc = nlohmann::json::parse(reply.body).at("Credentials");
    creds->AccessKeyId = doc.at("AccessKeyId");
    creds->AccessKeySecret = doc.at("AccessKeySecret");
    creds->SecurityToken = doc.at("SecurityToken");
  } catch (const nlohmann::json::exception& e) {
    ADD_FAILURE() << "credentials stand-in reply: " << e.what();
  }
  creds->Bucket = kBucket;
  creds->Endpoint = Endpoint();
  creds->KeyPrefix = kKeyPrefix;
  return creds;
}

std::string OssStack::CredentialsURL() const {
  return sts_.BaseURL() + "/api/sts";
}

std::shared_ptr<sts::Client> OssStack::NewCredentialsClient() const {
  return sts::NewClient(CredentialsURL(), "GET", {},
                        sts::Defaults{kBucket, Endpoint(), kKeyPrefix});
}

void OssStack::CredentialsFault(const nlohmann::json& fault) {
  EXPECT_EQ(sts_.Post("/_control/fault", fault.dump()).status, 200) << fault.dump();
}

nlohmann::json OssStack::CredentialsStats() {
  const auto reply = sts_.Get("/_control/stats");
  EXPECT_EQ(reply.status, 200);
  // Parsing with exceptions disabled yields a discarded value on a bad body instead of throwing.
  return nlohmann::json::parse(reply.body, nullptr, false);
}

void OssStack::Reset() {
  EXPECT_EQ(oss_.Post("/_control/reset").status, 200);
}

void OssStack::ClearLog() {
  EXPECT_EQ(oss_.Call("DELETE", "/_control/log").status, 200);
}

void OssStack::AddFault(const nlohmann::json& fault) {
  EXPECT_EQ(oss_.Post("/_control/faults", fault.dump()).status, 200);
}

// Absent fields fall back to defaults. op and part are type-checked first, so a null op becomes ""
// and a non-numeric part becomes 0 rather than throwing. replyDone defaults to true, so an entry
// without that field counts as finished. A missing headers object throws: the rest of the parse
// stops, and the entries read so far are returned with a recorded failure.
std::vector<LoggedRequest> OssStack::Log() {
  std::vector<LoggedRequest> out;
  const auto reply = oss_.Get("/_control/log");
  EXPECT_EQ(reply.status, 200);
  try {
    const nlohmann::json doc = nlohmann::json::parse(reply.body);
    for (const auto& e : doc.at("requests")) {
      LoggedRequest r;
      r.method = e.value("method", "");
      r.op = e.value("op", nlohmann::json()).is_string() ? e.at("op").get<std::string>() : "";
      r.key = e.value("key", "");
      r.query = e.value("query", "");
      r.part = e.value("part", nlohmann::json()).is_number() ? e.at("part").get<int>() : 0;
      r.bodySize = e.value("body_size", std::int64_t{0});
      r.status = e.value("status", 0);
      r.requestId = e.value("request_id", "");
      r.start = e.value("start", 0.0);
      r.end = e.value("end", 0.0);
      for (const auto& [name, value] : e.at("headers").items()) r.headers[name] = value;
      r.replyBytes = e.value("reply_bytes", std::int64_t{0});
      r.replyDone = e.value("reply_done", true);
      out.push_back(std::move(r));
    }
  } catch (const nlohmann::json::exception& ex) {
    ADD_FAILURE() << "OSS stand-in log: " << ex.what();
  }
  return out;
}

std::vector<LoggedRequest> OssStack::Log(const std::string& op) {
  auto all = Log();
  // Keeps only entries for op, in log order.
  std::erase_if(all, [&](const LoggedRequest& r) { return r.op != op; });
  return all;
}

// Polls every 10 ms until the last entry for op has an end time and a finished reply. It returns
// -1 if op was never logged, and has no upper bound on waiting otherwise.
std::int64_t OssStack::ReplyBytesOnceDone(const std::string& op) {
  for (;;) {
    const auto answered = Log(op);
    if (answered.empty()) return -1;
    const LoggedRequest& last = answered.back();
    if (last.end > 0 && last.replyDone) return last.replyBytes;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::optional<StoredObject> OssStack::Object(const std::string& key) {
  // Keys in these tests are plain ASCII without '&', '#', '+' or '%'.
  std::string escaped;
  // Only spaces are escaped: "images/a b.zip" becomes "images/a%20b.zip".
  for (char c : key) escaped += c == ' ' ? std::string("%20") : std::string(1, c);
  const auto reply =
      oss_.Get("/_control/object?bucket=" + std::string(kBucket) + "&key=" + escaped);
  // Any non-200 status is read as the object being absent; a malformed 200 body makes the parse
  // below throw.
  if (reply.status != 200) return std::nullopt;
  const auto doc = nlohmann::json::parse(reply.body);
  return StoredObject{doc.at("size").get<std::int64_t>(), doc.at("sha256").get<std::string>()};
}

nlohmann::json OssStack::Uploads() {
  const auto reply = oss_.Get("/_control/uploads");
  EXPECT_EQ(reply.status, 200);
  return nlohmann::json::parse(reply.body).at("uploads");
}

// Builds a client that talks directly to the endpoint with the given overall time limit. A
// client-creation error is returned as is; otherwise the bucket lookup's result is returned.
base::Result<oss::Bucket> StandInBucket(const sts::Credentials& creds,
                                        std::chrono::milliseconds overallLimit) {
  oss::ClientOptions options;
  options.securityToken = creds.SecurityToken;
  options.httpClient = httpx::NewDirectClient(overallLimit);
  auto client =
      oss::NewClient(creds.Endpoint, creds.AccessKeyId, creds.AccessKeySecret, std::move(options));
  if (!client) return client.error();
  return client->Bucket(creds.Bucket);
}

// If the stack is not ok, the ASSERT returns from SetUp before Reset and Issue are called.
void OssStackTest::SetUp() {
  ASSERT_TRUE(stack_->ok());
  stack_->Reset();
  creds_ = stack_->Issue();
}

std::string OssStackTest::MakeFile(const std::string& name, std::int64_t size, unsigned seed) {
  const std::string path = dir_.Join(name);
  WriteRandomFile(path, size, seed);
  return path;
}

oss::Bucket OssStackTest::MakeBucket(std::chrono::milliseconds overallLimit) {
  auto bucket = StandInBucket(*creds_, overallLimit);
  EXPECT_TRUE(bucket.has_value()) << bucket.error().Text();
  return *bucket;
}

testing::AssertionResult Ok(const base::Status& st) {
  if (st.ok()) return testing::AssertionSuccess();
  return testing::AssertionFailure() << st.error().Text();
}

// Example: requests spanning [0,2] and [2,3] give edges (0,+1), (2,-1), (2,+1), (3,-1). Pairs sort
// by their second member on ties, so -1 comes before +1 at time 2, and the peak is 1, not 2.
int MaxInFlight(const std::vector<LoggedRequest>& log, const std::string& op) {
  // +1 at each start, -1 at each end; an end at the same moment as a start
  // counts first, since the end is taken before the answer goes out.
  std::vector<std::pair<double, int>> edges;
  for (const auto& r : log) {
    if (r.op != op) continue;
    edges.emplace_back(r.start, +1);
    edges.emplace_back(r.end, -1);
  }
  std::sort(edges.begin(), edges.end());
  int now = 0;
  int most = 0;
  for (const auto& [when, delta] : edges) {
    now += delta;
    most = std::max(most, now);
  }
  return most;
}

// Every 64 KiB block is filled in full from the generator, and only the final write is cut to the
// remaining size. The bytes therefore depend only on the seed, and a shorter file is a prefix of a
// longer one with the same seed. For example, 307200 bytes is four full blocks plus 45056 bytes.
void WriteRandomFile(const std::string& path, std::int64_t size, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<char> block(1 << 16);
  for (std::int64_t left = size; left > 0;) {
    // 65536 is a multiple of 8, so each 8-byte copy stays inside the block.
    for (std::size_t i = 0; i < block.size(); i += 8) {
      const std::uint64_t v = gen();
      std::memcpy(block.data() + i, &v, 8);
    }
    const auto n = static_cast<std::streamsize>(std::min<std::int64_t>(left, 1 << 16));
    out.write(block.data(), n);
    left -= n;
  }
}

std::string FileSha256(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr);
  std::vector<char> buf(1 << 16);
  // The last read fails short, but gcount still reports the partial count, so the file's tail is
  // hashed before the loop ends; an empty file hashes zero bytes.
  while (in) {
    in.read(buf.data(), static_cast<std::streamsize>(buf.size()));
    EVP_DigestUpdate(ctx, buf.data(), static_cast<std::size_t>(in.gcount()));
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(ctx, digest, &len);
  EVP_MD_CTX_free(ctx);
  static const char kHex[] = "0123456789abcdef";
  std::string hex;
  // Two lowercase hex digits per byte, high nibble first, giving 64 characters for SHA-256.
  for (unsigned int i = 0; i < len; ++i) {
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 15];
  }
  return hex;
}

}  // namespace testing_support
