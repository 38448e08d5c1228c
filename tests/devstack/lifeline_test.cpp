// A stand-in started by a test stops by itself once that test's process has
// gone, even when it went before the stand-in had started far enough to look
// at its parent (Python takes a while to start).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/temp_env.h"

extern char** environ;

namespace {

// Orphans of this process's children come back to it, so the stand-in whose
// starter has gone can be waited for here.
class AdoptOrphans {
 public:
  AdoptOrphans() { ok_ = ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0; }
  ~AdoptOrphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 0); }
  bool ok() const { return ok_; }

 private:
  bool ok_ = false;
};

TEST(StandInLifeline, StandInWhoseStarterLeftAtOnceStopsByItself) {
  AdoptOrphans adopt;
  ASSERT_TRUE(adopt.ok());
  const std::string python = testing_support::PythonExecutable();
  struct Case {
    const char* script;
    std::vector<std::string> args;
  } cases[] = {
      {"sts_server.py", {}},
      {"oss_server.py", {"--static-key", "id:secret:token"}},
      {"tls_server.py", {"--stall"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t starter = ::fork();
    if (starter == 0) {
      // Starts the stand-in as a test does, then dies at once, as an
      // aborted test would.
      std::vector<std::string> argv = {python,
                                       "-u",
                                       std::string(BRISQUEL_DEVSTACK_DIR) + "/" + c.script,
                                       "--port",
                                       "0",
                                       "--exit-with-parent",
                                       std::to_string(::getpid())};
      argv.insert(argv.end(), c.args.begin(), c.args.end());
      std::vector<char*> cargv;
      for (std::string& a : argv) cargv.push_back(a.data());
      cargv.push_back(nullptr);
      pid_t standIn = -1;
      if (::posix_spawn(&standIn, python.c_str(), nullptr, nullptr, cargv.data(), environ) != 0) {
        ::_exit(1);
      }
      (void)!::write(report[1], &standIn, sizeof standIn);
      ::_exit(0);
    }
    ::close(report[1]);
    pid_t standIn = -1;
    const bool reported = ::read(report[0], &standIn, sizeof standIn) == sizeof standIn;
    ::close(report[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(starter, &status, 0), starter);
    ASSERT_TRUE(reported && WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    // No time limit: a stand-in that stays hangs the test until the runner
    // ends it, which is the fault.
    ASSERT_EQ(::waitpid(standIn, &status, 0), standIn);
    const bool stopped = (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) ||
                         (WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(stopped) << "status " << status;
  }
}

}  // namespace
