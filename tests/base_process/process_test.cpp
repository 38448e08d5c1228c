/*
 * Exercises RunProcess: exit codes and signals, argument passing, captured standard error, the
 * streams and descriptors a child gets, how the program is found, cancellation through a Context
 * and concurrent runs; NoChildrenLeft checks that no run left a child running or unreaped.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/process.h"
#include "support/child_processes.h"

namespace {

using testing_support::ChildProcesses;
using testing_support::HasArg;
using testing_support::ProcessExists;
using testing_support::WaitForChild;

// Runs script under /bin/sh -c with "sh" as $0, so the extra arguments become $1 onward and reach
// the script as "$@".
base::Result<base::ProcessResult> Sh(const std::string& script,
                                     const std::vector<std::string>& extra = {},
                                     const base::Context& ctx = base::Context::Background()) {
  base::Command cmd{"/bin/sh", {"-c", script, "sh"}};
  cmd.args.insert(cmd.args.end(), extra.begin(), extra.end());
  return base::RunProcess(ctx, cmd);
}

// A /bin/sh child means a run was neither waited for nor killed, and state Z is a child that ended
// but was never reaped.
bool NoChildrenLeft() {
  for (const auto& p : ChildProcesses()) {
    if (!p.argv.empty() && p.argv[0] == "/bin/sh") return false;
    if (p.state == 'Z') return false;
  }
  return true;
}

TEST(RunProcess, ReportsExitStatus) {
  struct Case {
    const char* script;
    int exitCode;
    const char* errorText;  // nullptr on success
  } cases[] = {
      {"exit 0", 0, nullptr},
      {"exit 3", 3, "exit status 3"},
      {"exit 255", 255, "exit status 255"},
      {"kill -TERM $$", -1, "signal: 15"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto r = Sh(c.script);
    ASSERT_TRUE(r) << r.error().Text();
    EXPECT_EQ(r->exitCode, c.exitCode);
    // Success holds exactly when ExitError gives no error.
    EXPECT_EQ(r->Success(), c.errorText == nullptr);
    auto err = r->ExitError();
    if (c.errorText) {
      ASSERT_TRUE(err);
      EXPECT_EQ(err->Text(), c.errorText);
    } else {
      EXPECT_FALSE(err);
    }
  }
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunProcess, PassesEachArgumentUnchangedWithoutAShell) {
  std::vector<std::string> args = {"two words",     "quote\"inside", "$HOME",          "*", "",
                                   "视频 文件.mp4", "back\\slash\\", "semi;colon|pipe"};
  // Each argument is printed in brackets to standard error, so an empty one still shows as [], and
  // any splitting or expansion would change the brackets.
  auto r = Sh("for a in \"$@\"; do printf '[%s]' \"$a\" >&2; done", args);
  ASSERT_TRUE(r) << r.error().Text();
  std::string want;
  for (const auto& a : args) want += "[" + a + "]";
  EXPECT_EQ(r->stderrText, want);
}

TEST(RunProcess, CapturesLargeStandardErrorWhole) {
  // Far more than a pipe holds: the child would block if nobody read.
  auto r = Sh(
      "i=0; while [ $i -lt 40 ]; do head -c 100000 /dev/zero | tr '\\0' x >&2; i=$((i+1)); done; "
      "printf END >&2; exit 7");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 7);
  // 40 rounds of 100000 x's and then the 3 bytes of END make 4000003 bytes, so the first byte that
  // is not x sits at offset 4000000.
  ASSERT_EQ(r->stderrText.size(), 40u * 100000u + 3u);
  EXPECT_EQ(r->stderrText.find_first_not_of('x'), 40u * 100000u);
  EXPECT_EQ(r->stderrText.substr(r->stderrText.size() - 3), "END");
}

TEST(RunProcess, StandardInputAndOutputAreTheNullDevice) {
  // cat would wait forever on an inherited terminal or pipe.
  auto r = Sh("cat; echo to-stdout; exec 3<&0 4>&1 1>&2; readlink /proc/$$/fd/3 /proc/$$/fd/4");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->stderrText, "/dev/null\n/dev/null\n");
}

TEST(RunProcess, InheritsEnvironmentAndWorkingFolder) {
  ::setenv("BRISQUEL_PROCESS_TEST", "inherited value", 1);
  // pwd -P and canonical both resolve symbolic links, so the paths match even when the working
  // folder is reached through a link.
  auto r = Sh("printf '%s|%s' \"$BRISQUEL_PROCESS_TEST\" \"$(pwd -P)\" >&2");
  ::unsetenv("BRISQUEL_PROCESS_TEST");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(
      r->stderrText,
      "inherited value|" + std::filesystem::canonical(std::filesystem::current_path()).string());
}

TEST(RunProcess, ChildGetsOnlyTheStandardStreams) {
  // ls itself holds 3, the folder it lists.
  auto r = Sh("exec ls /proc/self/fd 1>&2");
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->stderrText, "0\n1\n2\n3\n");
}

TEST(RunProcess, ProgramIsNeverSearchedOnThePath) {
  for (const char* program : {"sh", "/nonexistent/brisquel/ffmpeg"}) {
    SCOPED_TRACE(program);
    // A bare name is not looked up on PATH, so "sh" fails as a missing file just as the absolute
    // path does, and that failure is not a cancellation.
    auto r = base::RunProcess(base::Context::Background(), {program, {"-c", "exit 0"}});
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().Text().find(program), std::string::npos) << r.error().Text();
    EXPECT_NE(r.error().Text().find("No such file"), std::string::npos) << r.error().Text();
    EXPECT_FALSE(base::IsCanceled(r.error()));
  }
}

TEST(RunProcess, CancellationKillsTheChildAndReapsIt) {
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  std::optional<base::Result<base::ProcessResult>> result;
  std::thread runner(
      [&, ctx = ctx] { result.emplace(Sh("sleep 60 & sleep 61; echo finished >&2", {}, ctx)); });
  auto child = WaitForChild(
      [](const auto& p) { return HasArg(p, "sleep 60 & sleep 61; echo finished >&2"); });
  ASSERT_TRUE(child);
  // Give the shell time to start both sleeps, so the kill must reach them.
  auto grandchild = [&] {
    // Polls up to 3000 times at 5 ms, about 15 seconds, for the shell's "sleep 61", which the
    // shell starts after putting "sleep 60" in the background.
    for (int i = 0; i < 3000; ++i) {
      for (const auto& p : ChildProcesses(child->pid)) {
        if (HasArg(p, "61")) return std::optional<int>(p.pid);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return std::optional<int>();
  }();
  ASSERT_TRUE(grandchild);
  cancel();
  runner.join();
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(*result);
  // The run fails with an error that IsCanceled recognises, and the shell is already gone when
  // RunProcess returns.
  EXPECT_TRUE(base::IsCanceled(result->error())) << result->error().Text();
  EXPECT_FALSE(ProcessExists(child->pid));
  // The grandchildren die with the child's process group; init reaps them.
  for (int i = 0; i < 2000 && ProcessExists(*grandchild); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_FALSE(ProcessExists(*grandchild));
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunProcess, AlreadyCancelledContextStartsNothing) {
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  cancel();
  auto r = Sh("exit 0", {}, ctx);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::IsCanceled(r.error()));
  EXPECT_TRUE(NoChildrenLeft());
}

TEST(RunProcess, CancellingAfterTheEndChangesNothing) {
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  auto r = Sh("printf done >&2", {}, ctx);
  cancel();
  ASSERT_TRUE(r);
  EXPECT_EQ(r->stderrText, "done");
}

TEST(RunProcess, ConcurrentRunsKeepTheirOwnOutput) {
  constexpr int kThreads = 8;
  std::vector<std::string> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &got] {
      for (int i = 0; i < 5; ++i) {
        auto r = Sh("printf '%s' \"$1\" >&2; exec ls /proc/self/fd 1>&2", {std::to_string(t)});
        // A failed run appends its error text, so the comparison below shows it.
        got[t] += r ? r->stderrText : "error: " + r.error().Text();
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    std::string want;
    // The same descriptors each time: no pipe of a neighbouring run leaked in.
    for (int i = 0; i < 5; ++i) want += std::to_string(t) + "0\n1\n2\n3\n";
    EXPECT_EQ(got[t], want);
  }
  EXPECT_TRUE(NoChildrenLeft());
}

// The /proc helper of the tests: a process that ends between the open of
// its stat file and the read makes the read fail (ESRCH); the walk skips it
// instead of throwing.
TEST(ChildProcessList, AProcessEndingWhileItIsReadIsSkipped) {
  // The child waits in pause; its stat file is opened while it lives, and then it is killed and
  // reaped, so the later read meets a process that no longer exists.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::pause();
    ::_exit(0);
  }
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  ::kill(pid, SIGKILL);
  ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
  ASSERT_GE(fd, 0);
  EXPECT_FALSE(testing_support::ReadToEnd(fd).has_value());
  ::close(fd);
  // Once reaped, the process yields nothing from ReadProcess and is missing from the
  // ChildProcesses list.
  EXPECT_FALSE(testing_support::ReadProcess(pid).has_value());
  EXPECT_FALSE(ProcessExists(pid));
  for (const auto& p : ChildProcesses()) EXPECT_NE(p.pid, pid);
}

}  // namespace
