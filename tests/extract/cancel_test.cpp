// Cancelling an extraction kills the FFmpeg it runs, whichever of the two
// runs is under way. The video is a named pipe, so each run waits for data
// for as long as the test wants.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "base/context.h"
#include "extract/ffmpeg_extractor.h"
#include "support/child_processes.h"
#include "support/temp_env.h"
#include "task/classify.h"
#include "video_fixtures.h"

namespace {

using namespace extract_testing;
using testing_support::ChildProcess;
using testing_support::HasArg;
using testing_support::ProcessExists;
using testing_support::WaitForChild;

// Feeds a named pipe: each reader that opens it gets the next chunk of
// bytes; the last chunk is held open without an end until Stop.
class PipeFeeder {
 public:
  PipeFeeder(std::string path, std::vector<std::string> chunks)
      : path_(std::move(path)), chunks_(std::move(chunks)) {
    std::signal(SIGPIPE, SIG_IGN);
    thread_ = std::jthread([this] { Run(); });
  }
  ~PipeFeeder() { stop_ = true; }

 private:
  void Run() {
    for (std::size_t i = 0; i < chunks_.size() && !stop_; ++i) {
      int fd = -1;
      while (!stop_ && (fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // no reader yet
      }
      if (fd < 0) return;
      ::fcntl(fd, F_SETFL, 0);
      const std::string& bytes = chunks_[i];
      for (std::size_t done = 0; done < bytes.size();) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;  // the reader went away
        done += static_cast<std::size_t>(n);
      }
      if (i + 1 == chunks_.size()) {
        while (!stop_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      ::close(fd);
    }
  }

  std::string path_;
  std::vector<std::string> chunks_;
  std::atomic<bool> stop_{false};
  std::jthread thread_;  // last: joined before the members it reads go
};

struct Outcome {
  base::Status status;
  ChildProcess ffmpeg;
};

// Runs an extraction of video on a thread, waits for an FFmpeg child that
// isSampling tells apart, cancels, and returns what Extract said.
std::optional<Outcome> CancelDuring(const std::string& video, bool sampling) {
  auto extractor = extract::newFFmpegExtractor();
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  const std::string frames = NewFolder("frames");
  std::optional<base::Status> status;
  std::optional<ChildProcess> child;
  {
    std::jthread worker([&, ctx = ctx] {
      status = extractor->Extract(ctx, "id", frames, {video, 160, 90, 24}, nullptr);
    });
    // However this scope is left, the extraction is cancelled before the
    // worker is joined, or the join would wait for FFmpeg's end.
    struct CancelOnExit {
      std::function<void()> cancel;
      ~CancelOnExit() { cancel(); }
    } cancelOnExit{cancel};
    child = WaitForChild([&](const ChildProcess& p) {
      return HasArg(p, video) && HasArg(p, "-frames:v") == sampling;
    });
  }
  if (!child || !status) return std::nullopt;
  return Outcome{*status, *child};
}

void ExpectKilledAndCanceled(const Outcome& o) {
  ASSERT_FALSE(o.status);
  EXPECT_TRUE(base::IsCanceled(o.status.error())) << o.status.error().Text();
  EXPECT_EQ(task::classifyExtractErr(o.status.err()), "已取消");
  // Killed and reaped: no process, not even a zombie.
  EXPECT_FALSE(ProcessExists(o.ffmpeg.pid));
  for (const ChildProcess& p : testing_support::ChildProcesses()) {
    EXPECT_NE(p.pid, o.ffmpeg.pid);
  }
  // It was the program's own copy in the cache folder that ran.
  ASSERT_FALSE(o.ffmpeg.argv.empty());
  EXPECT_NE(o.ffmpeg.argv[0].find("/morvalen/bin/ffmpeg-"), std::string::npos) << o.ffmpeg.argv[0];
}

TEST(ExtractCancel, DuringTheProbe) {
  const std::string dir = NewFolder("cancel-probe");
  const std::string video = dir + "/waiting.mkv";
  ASSERT_EQ(::mkfifo(video.c_str(), 0600), 0);
  PipeFeeder feeder(video, {""});  // opens, then sends nothing
  auto outcome = CancelDuring(video, /*sampling=*/false);
  ASSERT_TRUE(outcome);
  ExpectKilledAndCanceled(*outcome);
}

TEST(ExtractCancel, DuringSampling) {
  // A Matroska file names its duration in its header, so the probe succeeds
  // on the whole file; the sampling run then gets the header alone and waits.
  const std::string whole = testing_support::ReadFile(
      MakeVideo({".mkv", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}, 320, 180, 2.5}));
  const std::string dir = NewFolder("cancel-sample");
  const std::string video = dir + "/slow.mkv";
  ASSERT_EQ(::mkfifo(video.c_str(), 0600), 0);
  PipeFeeder feeder(video, {whole, whole.substr(0, 4096)});
  auto outcome = CancelDuring(video, /*sampling=*/true);
  ASSERT_TRUE(outcome);
  ExpectKilledAndCanceled(*outcome);
}

TEST(ExtractCancel, AlreadyCancelledStartsNoFFmpeg) {
  const std::string video = MakeVideo({".mp4", {"-c:v", "libx264", "-pix_fmt", "yuv420p"}});
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  cancel();
  auto extractor = extract::newFFmpegExtractor();
  base::Status st = extractor->Extract(ctx, "id", NewFolder("frames"), {video, 0, 0, 0}, nullptr);
  ASSERT_FALSE(st);
  EXPECT_TRUE(base::IsCanceled(st.error()));
  EXPECT_TRUE(testing_support::ChildProcesses().empty());
}

}  // namespace
