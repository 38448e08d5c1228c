// The OSS client against the OSS stand-in: what arrives, how parts travel,
// resuming, cancelling and the limits checked before anything is sent.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "base/context.h"
#include "base/strings.h"
#include "oss/checkpoint.h"
#include "oss/client.h"
#include "oss/oss_stack.h"
#include "support/temp_env.h"

namespace {

using testing_support::FileSha256;
using testing_support::MaxInFlight;
using testing_support::Ok;
using testing_support::OssStack;
using testing_support::WriteRandomFile;

// One mebibyte; the file and part sizes below are built from it or from 200 KiB.
constexpr std::int64_t kMiB = 1 << 20;

using OssTransfer = testing_support::OssStackTest;

// Collects progress events under a lock, because upload workers may report from several threads at
// once.
class Recorder : public oss::ProgressListener {
 public:
  void ProgressChanged(const oss::ProgressEvent& e) override {
    std::lock_guard lock(mu);
    events.push_back(e);
  }
  std::mutex mu;
  std::vector<oss::ProgressEvent> events;
};

TEST_F(OssTransfer, PutObjectArrivesByteIdenticalUnderAKeyWithSpacesAndUtf8) {
  // A file of 3 MiB plus 17 bytes must still go up as one PutObject, not in parts.
  const std::string file = MakeFile("a.zip", 3 * kMiB + 17);
  const std::string key = "reports/Q1 2024/数据+v1~(a).zip";
  ASSERT_TRUE(Ok(MakeBucket().PutObjectFromFile(key, file)));
  const auto puts = stack_->Log("PutObject");
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].status, 200);
  EXPECT_EQ(puts[0].key, key);
  EXPECT_EQ(puts[0].bodySize, 3 * kMiB + 17);
  // Content-Type must be application/zip for a .zip key, and no Expect header may be sent.
  EXPECT_EQ(puts[0].headers.at("Content-Type"), "application/zip");
  EXPECT_EQ(puts[0].headers.count("Expect"), 0u);

  const auto plain = MakeFile("b.zip", 1000, 2);
  ASSERT_TRUE(Ok(MakeBucket().PutObjectFromFile("images/b.zip", plain)));
  auto stored = stack_->Object("images/b.zip");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->sha256, FileSha256(plain));
}

TEST_F(OssTransfer, MultipartArrivesByteIdenticalInPartsOfTheGivenSize) {
  const std::string file = MakeFile("m.zip", 3 * kMiB + 5);
  Recorder rec;
  oss::UploadOptions opts;
  opts.routines = 3;
  opts.progress = &rec;
  // With 1 MiB parts, 3 MiB + 5 bytes makes four parts: three of 1 MiB and a last one of 5 bytes.
  ASSERT_TRUE(Ok(MakeBucket().UploadFile("images/m.zip", file, kMiB, opts)));

  auto stored = stack_->Object("images/m.zip");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->size, 3 * kMiB + 5);
  EXPECT_EQ(stored->sha256, FileSha256(file));

  auto parts = stack_->Log("UploadPart");
  ASSERT_EQ(parts.size(), 4u);
  // Three workers may log parts out of order, so the log is sorted by part number before sizes are
  // checked.
  std::sort(parts.begin(), parts.end(), [](auto& a, auto& b) { return a.part < b.part; });
  for (int i = 0; i < 3; ++i) EXPECT_EQ(parts[i].bodySize, kMiB);
  EXPECT_EQ(parts[3].bodySize, 5);
  EXPECT_EQ(stack_->Log("InitiateMultipartUpload").size(), 1u);
  EXPECT_EQ(stack_->Log("CompleteMultipartUpload").size(), 1u);

  ASSERT_GE(rec.events.size(), 2u);
  EXPECT_EQ(rec.events.front().type, oss::ProgressEventType::kStarted);
  EXPECT_EQ(rec.events.back().type, oss::ProgressEventType::kCompleted);
  EXPECT_EQ(rec.events.back().consumedBytes, 3 * kMiB + 5);
  // Consumed bytes may never decrease, and every event must report the full file size as its
  // total.
  for (std::size_t i = 1; i < rec.events.size(); ++i) {
    EXPECT_GE(rec.events[i].consumedBytes, rec.events[i - 1].consumedBytes);
    EXPECT_EQ(rec.events[i].totalBytes, 3 * kMiB + 5);
  }
}

TEST_F(OssTransfer, NoMorePartsInFlightThanAsked) {
  const std::string file = MakeFile("p.zip", 6 * 200 * 1024);
  // Slow every part down so that the workers really overlap.
  stack_->AddFault({{"op", "UploadPart"}, {"stall_seconds", 0.2}, {"times", 0}});
  struct Case {
    int routines;
    int allowed;
  };
  // routines 0 must behave like 1, with no two parts overlapping. With 3 workers at least two
  // parts must overlap, which the 0.2 s stall makes observable.
  for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 1}}) {
    SCOPED_TRACE(c.routines);
    stack_->ClearLog();
    oss::UploadOptions opts;
    opts.routines = c.routines;
    // 6 × 200 KiB at 200 KiB per part gives exactly six parts in each case.
    ASSERT_TRUE(Ok(MakeBucket().UploadFile("images/p.zip", file, 200 * 1024, opts)));
    const auto log = stack_->Log();
    EXPECT_EQ(stack_->Log("UploadPart").size(), 6u);
    EXPECT_LE(MaxInFlight(log, "UploadPart"), c.allowed);
    if (c.allowed > 1) {
      EXPECT_GE(MaxInFlight(log, "UploadPart"), 2);
    }
  }
}

TEST_F(OssTransfer, InterruptedUploadResumesFromItsCheckpointSendingOnlyTheRest) {
  const std::string file = MakeFile("r.zip", 6 * 200 * 1024 + 3);
  const std::string cp = file + ".cp";
  oss::UploadOptions opts;
  opts.routines = 1;
  opts.checkpoint = true;
  opts.checkpointPath = cp;

  // Part 4 fails with a 500. With one worker, parts 1 to 3 are done by then, so the checkpoint
  // holds three parts and no object is stored yet.
  stack_->AddFault({{"op", "UploadPart"}, {"part", 4}, {"status", 500}, {"code", "InternalError"}});
  auto first = MakeBucket().UploadFile("images/r.zip", file, 200 * 1024, opts);
  ASSERT_FALSE(first.ok());
  EXPECT_NE(first.error().Text().find("ErrorCode=InternalError"), std::string::npos);
  auto saved = oss::LoadCheckpoint(cp);
  ASSERT_TRUE(saved.has_value());
  ASSERT_EQ(saved->parts.size(), 3u);
  EXPECT_FALSE(stack_->Object("images/r.zip").has_value());

  stack_->ClearLog();
  // The retry reuses the saved upload: it sends no new initiate, makes one ListParts call to see
  // what the service holds, and sends only parts 4 to 7, where part 7 is the last 3 bytes.
  ASSERT_TRUE(Ok(MakeBucket().UploadFile("images/r.zip", file, 200 * 1024, opts)));
  EXPECT_EQ(stack_->Log("InitiateMultipartUpload").size(), 0u);
  EXPECT_EQ(stack_->Log("ListParts").size(), 1u);
  std::vector<int> sent;
  for (const auto& r : stack_->Log("UploadPart")) sent.push_back(r.part);
  std::sort(sent.begin(), sent.end());
  EXPECT_EQ(sent, (std::vector<int>{4, 5, 6, 7}));
  auto stored = stack_->Object("images/r.zip");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->sha256, FileSha256(file));
  // A completed upload deletes its checkpoint file.
  EXPECT_FALSE(std::filesystem::exists(cp));
}

TEST_F(OssTransfer, StaleCheckpointOfAnotherFileIsDiscarded) {
  const std::string file = MakeFile("s.zip", 4 * 200 * 1024);
  const std::string cp = file + ".cp";
  oss::UploadOptions opts;
  opts.checkpoint = true;
  opts.checkpointPath = cp;
  stack_->AddFault(
      {{"op", "UploadPart"}, {"part", 3}, {"status", 503}, {"code", "ServiceUnavailable"}});
  opts.routines = 1;
  // Part 3 fails and leaves a checkpoint; its upload id is kept so the later abort can be matched
  // to it.
  ASSERT_FALSE(MakeBucket().UploadFile("images/s.zip", file, 200 * 1024, opts).ok());
  const std::string oldUpload = oss::LoadCheckpoint(cp)->uploadId;

  // The file is replaced by one of another size before the retry.
  WriteRandomFile(file, 4 * 200 * 1024 + 99, 7);
  stack_->ClearLog();
  // The file changed size, so the checkpoint no longer matches. The old upload is aborted, a new
  // one is started, and all five parts of 4 × 200 KiB + 99 bytes are sent.
  ASSERT_TRUE(Ok(MakeBucket().UploadFile("images/s.zip", file, 200 * 1024, opts)));
  EXPECT_EQ(stack_->Log("InitiateMultipartUpload").size(), 1u);
  EXPECT_EQ(stack_->Log("UploadPart").size(), 5u);
  const auto aborts = stack_->Log("AbortMultipartUpload");
  ASSERT_EQ(aborts.size(), 1u);
  EXPECT_NE(aborts[0].query.find(oldUpload), std::string::npos);
  EXPECT_EQ(stack_->Object("images/s.zip")->sha256, FileSha256(file));
  // No unfinished upload may remain on the service once the stale one is aborted.
  EXPECT_TRUE(stack_->Uploads().empty());
}

TEST_F(OssTransfer, CheckpointWhoseUploadVanishedStartsAnew) {
  const std::string file = MakeFile("v.zip", 3 * 200 * 1024);
  const std::string cp = file + ".cp";
  oss::UploadOptions opts;
  opts.checkpoint = true;
  opts.checkpointPath = cp;
  stack_->AddFault({{"op", "UploadPart"}, {"part", 2}, {"status", 500}, {"code", "InternalError"}});
  ASSERT_FALSE(MakeBucket().UploadFile("images/v.zip", file, 200 * 1024, opts).ok());
  auto saved = oss::LoadCheckpoint(cp);
  ASSERT_TRUE(saved.has_value());
  // Aborting the saved upload outside the client leaves the checkpoint pointing at an upload that
  // no longer exists.
  ASSERT_TRUE(Ok(MakeBucket().AbortMultipartUpload(base::Context::Background(), "images/v.zip",
                                                   saved->uploadId)));

  stack_->ClearLog();
  ASSERT_TRUE(Ok(MakeBucket().UploadFile("images/v.zip", file, 200 * 1024, opts)));
  // The client still lists parts once, finds the upload gone, and starts over with all three
  // parts.
  EXPECT_EQ(stack_->Log("ListParts").size(), 1u);
  EXPECT_EQ(stack_->Log("InitiateMultipartUpload").size(), 1u);
  EXPECT_EQ(stack_->Log("UploadPart").size(), 3u);
  EXPECT_EQ(stack_->Object("images/v.zip")->sha256, FileSha256(file));
}

TEST_F(OssTransfer, CancellingAMultipartUploadEndsItWithACancellation) {
  const std::string file = MakeFile("c.zip", 6 * 200 * 1024);
  // Each part stalls for 3 s, so the upload is still running when the cancel fires.
  stack_->AddFault({{"op", "UploadPart"}, {"stall_seconds", 3}, {"times", 0}});
  const auto run = base::Context::Background().WithCancel();
  const base::Context& ctx = run.first;
  const auto& cancel = run.second;
  oss::UploadOptions opts;
  opts.routines = 2;
  opts.checkpoint = true;
  opts.checkpointPath = file + ".cp";
  opts.ctx = ctx;
  std::thread canceller([&] {
    // Cancel once the first part is on its way.
    for (int i = 0; i < 500 && stack_->Log("UploadPart").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    cancel();
  });
  auto st = MakeBucket().UploadFile("images/c.zip", file, 200 * 1024, opts);
  canceller.join();
  ASSERT_FALSE(st.ok());
  // The error must count as a cancellation rather than a failure of the cut requests, and no
  // object may be stored.
  EXPECT_TRUE(base::IsCanceled(st.error())) << st.error().Text();
  EXPECT_FALSE(stack_->Object("images/c.zip").has_value());
}

TEST_F(OssTransfer, RedirectIsAServiceErrorAndTakesNoCredentialsAlong) {
  // The redirect points at the credentials stand-in, which records the
  // headers of any request that reaches it.
  const std::string file = MakeFile("x.zip", 300 * 1024);
  struct Case {
    const char* op;
    int status;
    const char* code;
  };
  const Case cases[] = {
      {"PutObject", 301, "PermanentRedirect"},  {"PutObject", 302, "Found"},
      {"PutObject", 307, "TemporaryRedirect"},  {"PutObject", 308, "PermanentRedirect"},
      {"UploadPart", 307, "TemporaryRedirect"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + std::to_string(c.status));
    stack_->ClearLog();
    // Counted before the fault is armed, so any request the redirect leads the client to shows up
    // as a difference.
    const int before = stack_->CredentialsStats()["requests"];
    stack_->AddFault({{"op", c.op},
                      {"status", c.status},
                      {"code", c.code},
                      {"message", "Moved."},
                      {"location", stack_->CredentialsURL()}});
    // At 102400 bytes per part the 300 KiB file becomes a three-part upload, so the UploadPart
    // fault is reached.
    const base::Status st = std::string(c.op) == "PutObject"
                                ? MakeBucket().PutObjectFromFile("images/x.zip", file)
                                : MakeBucket().UploadFile("images/x.zip", file, 102400, {});
    const auto seen = stack_->CredentialsStats();
    // The client must not follow the Location: no request reaches the credentials service, and
    // none of its recorded headers carry the signature or the security token.
    EXPECT_EQ(seen["requests"], before);
    for (const auto& [name, value] : seen["last_headers"].items()) {
      EXPECT_NE(base::AsciiLower(name), "authorization");
      EXPECT_NE(base::AsciiLower(name), "x-oss-security-token");
    }
    ASSERT_FALSE(st.ok());
    const auto answered = stack_->Log(c.op);
    ASSERT_FALSE(answered.empty());
    EXPECT_EQ(answered[0].status, c.status);
    // Exactly the service's reply, with nothing of the request in it.
    EXPECT_EQ(st.error().Text(),
              "oss: service returned error: StatusCode=" + std::to_string(c.status) +
                  ", ErrorCode=" + c.code +
                  ", ErrorMessage=\"Moved.\", RequestId=" + answered[0].requestId);
    EXPECT_FALSE(stack_->Object("images/x.zip").has_value());
  }
}

TEST_F(OssTransfer, LimitsFailBeforeAnythingIsSent) {
  const std::string small = MakeFile("l.zip", 300 * 1024);
  // A sparse file one byte too large for 10,000 parts of 102,400 bytes.
  const std::string huge = dir_.Join("huge.zip");
  WriteRandomFile(huge, 0, 1);
  // 10,000 parts of 102,400 bytes hold 1,024,000,000 bytes, so one more byte would need part
  // 10,001. resize_file extends the file without writing its bytes.
  std::filesystem::resize_file(huge, 10000LL * 102400 + 1);
  struct Case {
    std::string file;
    std::int64_t partSize;
  };
  // 102,399 is one byte under the part size accepted elsewhere, and 5 GiB + 1 is one byte over the
  // largest; the third case breaks the part count.
  for (const Case& c : {Case{small, 102399}, Case{small, (5LL << 30) + 1}, Case{huge, 102400}}) {
    SCOPED_TRACE(c.partSize);
    auto st = MakeBucket().UploadFile("images/l.zip", c.file, c.partSize, {});
    ASSERT_FALSE(st.ok());
    // No ErrorCode in the text shows that the client failed on its own, not on a service reply.
    EXPECT_EQ(st.error().Text().find("ErrorCode"), std::string::npos);
  }
  // The log stays empty across all three cases, so nothing was sent for any of them.
  EXPECT_TRUE(stack_->Log().empty());
}

TEST_F(OssTransfer, EmptyFileGoesUpBothWays) {
  const std::string file = MakeFile("e.zip", 0);
  ASSERT_TRUE(Ok(MakeBucket().PutObjectFromFile("images/e1.zip", file)));
  // A zero-byte file must also complete through the multipart path and leave an empty object.
  ASSERT_TRUE(Ok(MakeBucket().UploadFile("images/e2.zip", file, 102400, {})));
  EXPECT_EQ(stack_->Object("images/e1.zip")->size, 0);
  EXPECT_EQ(stack_->Object("images/e2.zip")->size, 0);
}

}  // namespace
