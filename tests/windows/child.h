#pragma once

// The helper child of the process tests (test_child.cpp) and the means to
// watch it from the test.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/result.h"
#include "base/win_text.h"
#include "support/temp_env.h"

namespace windows_testing {

// The child's full Windows path.
inline std::string ChildPath() {
  std::filesystem::path p = base::ToPath(BRISQUEL_TEST_CHILD);
  return base::FromPath(p.make_preferred());
}

// A handle closed when the object goes.
class UniqueHandle {
 public:
  explicit UniqueHandle(HANDLE h) : h_(h) {}
  ~UniqueHandle() { Close(); }
  UniqueHandle(const UniqueHandle&) = delete;
  UniqueHandle& operator=(const UniqueHandle&) = delete;
  HANDLE get() const { return h_; }
  void Close() {
    if (h_ && h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    h_ = nullptr;
  }

 private:
  HANDLE h_;
};

// The bytes of the file at path; none when it cannot be opened. The open
// shares deletion too: a file that has just been renamed into place may
// still be open for deletion in the process that renamed it (Wine's rename
// holds it so for a moment), and an open that does not share deletion fails
// then with a sharing violation.
inline std::optional<std::string> ReadWholeFile(const std::string& path) {
  HANDLE file = ::CreateFileW(base::win::Widen(path).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return std::nullopt;
  std::string out;
  char buf[4096];
  DWORD n = 0;
  while (::ReadFile(file, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
  ::CloseHandle(file);
  return out;
}

// Waits for the marker a child writes once it (and any child of its own)
// runs, and returns its content without the line feed that ends every
// marker; none when the child ended without writing a whole one.
//
// The children write a marker under another name and rename it, so it
// appears whole; still, only a content that ends in its line feed counts,
// and a failed open or a short read is tried again, so that a file caught in
// its renaming is never taken for an empty marker. Once the child has
// ended, the file is read once more. There is no time limit: a busy machine
// may take long to start a child under Wine, and CTest's own limit ends a
// test that hangs.
inline std::optional<std::string> AwaitMarker(const std::string& path,
                                              const std::atomic<bool>& childEnded) {
  for (;;) {
    // Taken before the read, so a read after the child's end always follows.
    const bool ended = childEnded.load();
    std::optional<std::string> text = ReadWholeFile(path);
    if (text && !text->empty() && text->back() == '\n') {
      text->pop_back();
      return text;
    }
    if (ended) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// How a child's run ended, for the message of a test that missed its marker.
inline std::string DescribeRun(const base::Result<base::ProcessResult>& run) {
  if (!run) return "the child's run failed: " + run.error().Text();
  return "the child exited with code " + std::to_string(run->exitCode) +
         "; its standard error: \"" + run->stderrText + "\"";
}

// A child run on a thread of its own, under a context of its own. However
// the test leaves the scope, the run ends with it: the context is cancelled
// (killing the child and whatever it started) and the thread joined.
class ChildRun {
 public:
  using RunFn = std::function<base::Result<base::ProcessResult>(const base::Context&)>;

  explicit ChildRun(RunFn run) {
    auto [ctx, cancel] = base::Context::Background().WithCancel();
    cancel_ = std::move(cancel);
    thread_ = std::jthread([this, ctx = ctx, run = std::move(run)] {
      result_ = run(ctx);
      ended_ = true;
    });
  }
  ~ChildRun() {
    cancel_();
    Wait();
  }
  ChildRun(const ChildRun&) = delete;
  ChildRun& operator=(const ChildRun&) = delete;

  // True once the run has returned.
  const std::atomic<bool>& Ended() const { return ended_; }
  void Cancel() { cancel_(); }
  // Waits for the run to return, and gives its result.
  const base::Result<base::ProcessResult>& Wait() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }

 private:
  base::Context::CancelFunc cancel_;
  base::Result<base::ProcessResult> result_ = base::Error("not run");
  std::atomic<bool> ended_{false};
  std::jthread thread_;  // last: joined before the members it writes go
};

// The pieces of a text whose pieces each end in a NUL byte, as the child
// writes its arguments.
inline std::vector<std::string> SplitAtNul(const std::string& s) {
  std::vector<std::string> out;
  std::size_t begin = 0;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\0') {
      out.push_back(s.substr(begin, i - begin));
      begin = i + 1;
    }
  }
  return out;
}

}  // namespace windows_testing
