// uploader::Upload against the OSS stand-in: the choice between one request
// and a multipart upload, part sizes, progress, resuming and cancelling.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include "oss/oss_stack.h"
#include "support/temp_env.h"
#include "uploader/upload.h"

namespace {

using testing_support::FileSha256;
using testing_support::Ok;
using testing_support::OssStack;
using testing_support::WriteRandomFile;

// 1 << 20 is 1048576 bytes; it still fits an int before widening to int64.
constexpr std::int64_t kMiB = 1 << 20;

// Collects progress reports and notices any that come after Upload returned.
class Progress {
 public:
  // The lambda captures this, so the Progress must outlive every upload that uses it. Reports may
  // come from other threads, so each one is taken under mu_. A report made after Returned() sets
  // late_.
  uploader::ProgressFn Fn() {
    return [this](std::int64_t consumed, std::int64_t total) {
      std::lock_guard lock(mu_);
      if (returned_) late_ = true;
      reports_.emplace_back(consumed, total);
    };
  }
  // Call right after Upload returns; any report after this counts as late.
  void Returned() {
    std::lock_guard lock(mu_);
    returned_ = true;
  }
  // Returns a copy taken under the lock, so the caller can read it while reports still arrive.
  std::vector<std::pair<std::int64_t, std::int64_t>> reports() {
    std::lock_guard lock(mu_);
    return reports_;
  }
  bool late() {
    std::lock_guard lock(mu_);
    return late_;
  }

 private:
  std::mutex mu_;
  bool returned_ = false;
  bool late_ = false;
  std::vector<std::pair<std::int64_t, std::int64_t>> reports_;
};

class Upload : public testing_support::OssStackTest {
 protected:
  // Runs Upload with the fixture's credentials; the context defaults to Background, so it never
  // cancels.
  base::Status Run(const std::string& file, const std::string& key, config::UploadConfig cfg,
                   uploader::ProgressFn fn = nullptr,
                   const base::Context& ctx = base::Context::Background()) {
    return uploader::Upload(ctx, creds_, file, key, cfg, std::move(fn));
  }
};

TEST_F(Upload, AbsentCredentialsFailBeforeTheFileIsLookedAt) {
  // Null credentials fail first. The missing file is never reported, since the error text names
  // only the credentials.
  auto st = uploader::Upload(base::Context::Background(), nullptr, dir_.Join("missing.zip"),
                             "images/x.zip", {100, 5, 3}, nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "STS 凭证为空");
}

TEST_F(Upload, MissingFileFailsBeforeAnyRequest) {
  auto st = Run(dir_.Join("missing.zip"), "images/x.zip", {100, 5, 3});
  ASSERT_FALSE(st.ok());
  // The error names the file, and the empty request log shows nothing was sent.
  EXPECT_NE(st.error().Text().find("missing.zip"), std::string::npos);
  EXPECT_TRUE(stack_->Log().empty());
}

TEST_F(Upload, ThresholdOfOneMiBSplitsExactlyAtOneMiB) {
  struct Case {
    std::int64_t size;
    bool multipart;
  };
  for (const Case c : {Case{kMiB - 1, false}, Case{kMiB, true}}) {
    SCOPED_TRACE(c.size);
    stack_->ClearLog();
    // The size doubles as the seed, so the two cases write different contents.
    const std::string file = MakeFile("t.zip", c.size, static_cast<unsigned>(c.size));
    ASSERT_TRUE(Ok(Run(file, "images/t.zip", {1, 1, 3})));
    // With a 1 MiB threshold, kMiB - 1 bytes go as one PutObject. Exactly kMiB goes multipart, so
    // the threshold counts as reached when the size equals it.
    EXPECT_EQ(stack_->Log("PutObject").size(), c.multipart ? 0u : 1u);
    EXPECT_EQ(stack_->Log("InitiateMultipartUpload").size(), c.multipart ? 1u : 0u);
    EXPECT_EQ(stack_->Log("CompleteMultipartUpload").size(), c.multipart ? 1u : 0u);
    EXPECT_EQ(stack_->Object("images/t.zip")->sha256, FileSha256(file));
  }
}

TEST_F(Upload, ThresholdOfZeroOrLessAlwaysSendsOneRequest) {
  const std::string file = MakeFile("z.zip", 2 * kMiB + 3);
  for (std::int64_t threshold : {0, -1}) {
    stack_->ClearLog();
    // Thresholds of 0 and -1 both send a single PutObject carrying the whole 2 MiB + 3 body.
    ASSERT_TRUE(Ok(Run(file, "images/z.zip", {threshold, 1, 3})));
    const auto log = stack_->Log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].op, "PutObject");
    EXPECT_EQ(log[0].bodySize, 2 * kMiB + 3);
  }
  EXPECT_EQ(stack_->Object("images/z.zip")->sha256, FileSha256(file));
}

TEST_F(Upload, PartSizeInMiBWithFiveMiBFallback) {
  struct Case {
    std::int64_t partSizeMB;
    std::int64_t fileSize;
    std::vector<std::int64_t> parts;
  };
  // A part size of 1 gives parts of 1 MiB, 1 MiB and a 10-byte remainder. Zero and negative sizes
  // fall back to 5 MiB, so 6 MiB splits into 5 MiB + 1 MiB.
  const Case cases[] = {
      {1, 2 * kMiB + 10, {kMiB, kMiB, 10}},
      {0, 6 * kMiB, {5 * kMiB, kMiB}},
      {-3, 5 * kMiB + 1, {5 * kMiB, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.partSizeMB);
    stack_->ClearLog();
    const std::string file = MakeFile("ps.zip", c.fileSize, 3);
    ASSERT_TRUE(Ok(Run(file, "images/ps.zip", {1, c.partSizeMB, 2})));
    auto parts = stack_->Log("UploadPart");
    // Parts may be logged out of order, so they are sorted by part number before their sizes are
    // compared.
    std::sort(parts.begin(), parts.end(), [](auto& a, auto& b) { return a.part < b.part; });
    std::vector<std::int64_t> sizes;
    for (const auto& p : parts) sizes.push_back(p.bodySize);
    EXPECT_EQ(sizes, c.parts);
    EXPECT_EQ(stack_->Object("images/ps.zip")->sha256, FileSha256(file));
    // A successful multipart upload leaves no ".cp" checkpoint beside the file.
    EXPECT_FALSE(std::filesystem::exists(file + ".cp"));
  }
}

TEST_F(Upload, PartSizeAboveFiveGiBFailsBeforeAnythingIsSent) {
  const std::string file = MakeFile("big.zip", kMiB);
  // 5121 MiB is one past 5 GiB (5120 MiB). It is refused locally, with no service error code in
  // the text and no request sent; 5120 is still accepted.
  auto st = Run(file, "images/big.zip", {1, 5121, 3});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text().find("ErrorCode"), std::string::npos);
  EXPECT_TRUE(stack_->Log().empty());
  EXPECT_TRUE(Ok(Run(file, "images/big.zip", {1, 5120, 3})));
}

TEST_F(Upload, ProgressGrowsAndEndsWithTotalOfTotalInBothModes) {
  const std::int64_t size = 3 * kMiB + 77;
  const std::string file = MakeFile("g.zip", size);
  for (const config::UploadConfig cfg :
       {config::UploadConfig{100, 1, 3}, config::UploadConfig{1, 1, 3}}) {
    SCOPED_TRACE(cfg.MultipartThresholdMB);
    Progress progress;
    ASSERT_TRUE(Ok(Run(file, "images/g.zip", cfg, progress.Fn())));
    progress.Returned();
    const auto reports = progress.reports();
    ASSERT_FALSE(reports.empty());
    for (std::size_t i = 0; i < reports.size(); ++i) {
      EXPECT_EQ(reports[i].second, size);
      EXPECT_GE(reports[i].first, 0);
      EXPECT_LE(reports[i].first, size);
      if (i > 0) {
        EXPECT_GE(reports[i].first, reports[i - 1].first);
      }
    }
    EXPECT_EQ(reports.back(), std::make_pair(size, size));
    // Waits 50 ms so that a report still arriving after Upload returned would be caught as late.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(progress.late());
  }
}

TEST_F(Upload, EmptyFileReportsZeroOfZeroAndNoCallbackIsFine) {
  const std::string file = MakeFile("empty.zip", 0);
  Progress progress;
  ASSERT_TRUE(Ok(Run(file, "images/empty.zip", {1, 1, 3}, progress.Fn())));
  // Even an empty file ends with a {0, 0} report.
  EXPECT_EQ(progress.reports().back(), std::make_pair(std::int64_t{0}, std::int64_t{0}));
  ASSERT_TRUE(Ok(Run(MakeFile("n.zip", 1000), "images/n.zip", {1, 1, 3}, nullptr)));
  EXPECT_EQ(stack_->Object("images/n.zip")->size, 1000);
}

TEST_F(Upload, InterruptedMultipartResumesFromTheCheckpointBesideTheFile) {
  const std::string file = MakeFile("frames.zip", 3 * kMiB + 512 * 1024);
  // The 3.5 MiB file makes four 1 MiB parts, the last one half size. Part 2 fails with a 500, so
  // the first run stops with a checkpoint left behind.
  stack_->AddFault({{"op", "UploadPart"}, {"part", 2}, {"status", 500}, {"code", "InternalError"}});
  ASSERT_FALSE(Run(file, "images/frames.zip", {1, 1, 1}).ok());
  EXPECT_TRUE(std::filesystem::exists(file + ".cp"));

  stack_->ClearLog();
  Progress progress;
  ASSERT_TRUE(Ok(Run(file, "images/frames.zip", {1, 1, 1}, progress.Fn())));
  std::vector<int> sent;
  for (const auto& r : stack_->Log("UploadPart")) sent.push_back(r.part);
  std::sort(sent.begin(), sent.end());
  // The resumed run sends only parts 2 to 4 and reuses the existing upload instead of initiating a
  // new one.
  EXPECT_EQ(sent, (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(stack_->Log("InitiateMultipartUpload").size(), 0u);
  EXPECT_EQ(stack_->Object("images/frames.zip")->sha256, FileSha256(file));
  EXPECT_FALSE(std::filesystem::exists(file + ".cp"));
  // The part sent before the interruption counts from the start.
  ASSERT_FALSE(progress.reports().empty());
  // Part 1, already sent, is counted in the first report, so it is at least 1 MiB.
  EXPECT_GE(progress.reports().front().first, kMiB);
}

TEST_F(Upload, CancellingDuringAMultipartUploadEndsItAsCancelled) {
  const std::string file = MakeFile("cancel.zip", 3 * kMiB);
  // Each UploadPart stalls for 3 seconds, so cancelling while a part is in flight is what ends the
  // run.
  stack_->AddFault({{"op", "UploadPart"}, {"stall_seconds", 3}, {"times", 0}});
  const auto run = base::Context::Background().WithCancel();
  std::thread canceller([&] {
    // Polls up to 500 × 10 ms = 5 s for the first part request, then cancels.
    for (int i = 0; i < 500 && stack_->Log("UploadPart").empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    run.second();
  });
  auto st = Run(file, "images/cancel.zip", {1, 1, 3}, nullptr, run.first);
  // Joined before the asserts, so the thread never outlives the references it captured.
  canceller.join();
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(base::IsCanceled(st.error())) << st.error().Text();
}

}  // namespace
