#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <stop_token>
#include <system_error>
#include <vector>

#include "base/process.h"
#include "base/strings.h"

extern char** environ;

namespace base {
namespace {

class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd() { Close(); }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  int get() const { return fd_; }
  void Close() { Reset(-1); }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

std::string ErrnoText(int err) {
  return std::generic_category().message(err);
}

// A pipe whose ends are close-on-exec (so no other child inherits them) and
// numbered above the standard streams (so dup2 onto 2 really duplicates and
// clears the flag in the child).
Status MakeStderrPipe(UniqueFd& readEnd, UniqueFd& writeEnd) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Error("pipe: " + ErrnoText(errno));
  readEnd.Reset(fds[0]);
  writeEnd.Reset(fds[1]);
  for (UniqueFd* end : {&readEnd, &writeEnd}) {
    if (end->get() > 2) continue;
    int moved = ::fcntl(end->get(), F_DUPFD_CLOEXEC, 3);
    if (moved < 0) return Error("pipe: " + ErrnoText(errno));
    end->Reset(moved);
  }
  return {};
}

// The child's pid stays valid (not reaped, so never reused) until `exited`
// is set; only until then may a cancellation signal it.
struct ChildState {
  std::mutex mu;
  pid_t pid = -1;
  bool exited = false;
  bool killed = false;

  void Kill() {
    std::lock_guard<std::mutex> lock(mu);
    if (exited) return;
    // The child leads its own process group: whatever it started dies too.
    ::kill(-pid, SIGKILL);
    killed = true;
  }
};

Result<pid_t> Spawn(const Command& cmd, int stderrFd) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  if (int rc = ::posix_spawn_file_actions_init(&actions); rc != 0) {
    return Error("start " + cmd.program + ": " + ErrnoText(rc));
  }
  if (int rc = ::posix_spawnattr_init(&attr); rc != 0) {
    ::posix_spawn_file_actions_destroy(&actions);
    return Error("start " + cmd.program + ": " + ErrnoText(rc));
  }
  int rc = ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (rc == 0) rc = ::posix_spawn_file_actions_adddup2(&actions, stderrFd, 2);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Nothing but the three standard streams reaches the child, not even
  // descriptors this process inherited without close-on-exec.
  if (rc == 0) rc = ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif

  // A fresh process group, so a cancellation reaches the child's own
  // children; an empty signal mask and default dispositions, so the child
  // does not inherit what this process blocks or ignores (SIGPIPE, say).
  sigset_t none, defaults;
  ::sigemptyset(&none);
  ::sigfillset(&defaults);
  ::sigdelset(&defaults, SIGKILL);
  ::sigdelset(&defaults, SIGSTOP);
  if (rc == 0) rc = ::posix_spawnattr_setpgroup(&attr, 0);
  if (rc == 0) rc = ::posix_spawnattr_setsigmask(&attr, &none);
  if (rc == 0) rc = ::posix_spawnattr_setsigdefault(&attr, &defaults);
  if (rc == 0) {
    rc = ::posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }

  std::vector<char*> argv;
  argv.reserve(cmd.args.size() + 2);
  argv.push_back(const_cast<char*>(cmd.program.c_str()));
  for (const std::string& a : cmd.args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn, not posix_spawnp: the path is taken as given, never searched.
  if (rc == 0) rc = ::posix_spawn(&pid, cmd.program.c_str(), &actions, &attr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::posix_spawnattr_destroy(&attr);
  if (rc != 0) return Error("start " + cmd.program + ": " + ErrnoText(rc));
  return pid;
}

}  // namespace

Result<ProcessResult> RunProcess(const Context& ctx, const Command& cmd) {
  if (ctx.Done()) return Error::Wrap("run " + cmd.program, Canceled());

  UniqueFd readEnd, writeEnd;
  if (Status s = MakeStderrPipe(readEnd, writeEnd); !s) return s.error();

  Result<pid_t> spawned = Spawn(cmd, writeEnd.get());
  // Only the child may hold the write end now, so end of file means it (and
  // anything it handed the pipe to) has finished.
  writeEnd.Close();
  if (!spawned) return spawned.error();

  ChildState child;
  child.pid = *spawned;
  ProcessResult result;
  {
    std::stop_callback onCancel(ctx.Token(), [&child] { child.Kill(); });

    char buf[64 * 1024];
    for (;;) {
      ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
      if (n > 0) {
        result.stderrText.append(buf, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        break;
      }
    }
    // Wait for the end without reaping: the pid cannot be reused while a
    // cancellation may still signal it.
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOWAIT) != 0 &&
           errno == EINTR) {
    }
    std::lock_guard<std::mutex> lock(child.mu);
    child.exited = true;
  }  // the stop callback is gone (or has finished) from here on

  int status = 0;
  pid_t reaped;
  do {
    reaped = ::waitpid(child.pid, &status, 0);
  } while (reaped < 0 && errno == EINTR);

  if (child.killed) return Error::Wrap("run " + cmd.program, Canceled());
  if (reaped == child.pid && WIFEXITED(status)) {
    result.exitCode = WEXITSTATUS(status);
  } else if (reaped == child.pid && WIFSIGNALED(status)) {
    result.termSignal = WTERMSIG(status);
  }
  return result;
}

}  // namespace base
#endif  // !_WIN32
