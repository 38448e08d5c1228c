#pragma once

// Looks at this process's children through /proc (Linux), so tests can see
// that a child was started, killed and reaped.
//
// Processes of this test and of others come and go while /proc is walked: an
// entry may be gone by the time its files are opened, or vanish between the
// open and the read (the read then fails with ESRCH). Such entries are
// skipped; nothing here throws for them.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ChildProcess {
  int pid = 0;
  int ppid = 0;
  char state = '?';  // 'Z' for a zombie
  std::string name;  // the kernel's short name (the "comm" of /proc/<pid>/stat)
  std::vector<std::string> argv;
};

// What is left to read of fd; none when a read fails (for a /proc file of a
// process that has ended since the open, with ESRCH).
inline std::optional<std::string> ReadToEnd(int fd) {
  std::string out;
  char buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return out;
    out.append(buf, static_cast<std::size_t>(n));
  }
}

// The whole of a small /proc file; none when it cannot be opened or read.
inline std::optional<std::string> ReadProcFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> out = ReadToEnd(fd);
  ::close(fd);
  return out;
}

// The numeric entries of /proc, read in one pass; none when the listing
// failed part-way.
inline std::optional<std::vector<int>> ProcPids() {
  DIR* dir = ::opendir("/proc");
  if (dir == nullptr) return std::nullopt;
  std::vector<int> pids;
  for (;;) {
    errno = 0;
    const dirent* e = ::readdir(dir);
    if (e == nullptr) break;
    const std::string name = e->d_name;
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (name.size() > 9) continue;  // no pid is that long
    pids.push_back(std::stoi(name));
  }
  const int err = errno;
  ::closedir(dir);
  if (err != 0) return std::nullopt;
  return pids;
}

// One process as /proc shows it now; none when it has gone.
inline std::optional<ChildProcess> ReadProcess(int pid) {
  const std::string base = "/proc/" + std::to_string(pid);
  const std::optional<std::string> stat = ReadProcFile(base + "/stat");
  if (!stat) return std::nullopt;
  // "pid (comm) state ppid ...": comm may hold spaces and parentheses.
  const std::size_t open = stat->find('(');
  const std::size_t close = stat->rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return std::nullopt;
  ChildProcess p;
  p.pid = pid;
  p.name = stat->substr(open + 1, close - open - 1);
  std::istringstream rest(stat->substr(close + 1));
  if (!(rest >> p.state >> p.ppid)) return std::nullopt;
  // A zombie's or a vanished process's command line is empty; that is kept.
  const std::string cmdline = ReadProcFile(base + "/cmdline").value_or("");
  std::size_t start = 0;
  while (start < cmdline.size()) {
    std::size_t end = cmdline.find('\0', start);
    if (end == std::string::npos) end = cmdline.size();
    p.argv.push_back(cmdline.substr(start, end - start));
    start = end + 1;
  }
  return p;
}

inline std::vector<ChildProcess> ChildProcesses(int parent = static_cast<int>(::getpid())) {
  // A listing that fails part-way is taken again, so that no child is missed.
  std::optional<std::vector<int>> pids;
  for (int attempt = 0; attempt < 10 && !pids; ++attempt) pids = ProcPids();
  std::vector<ChildProcess> out;
  if (!pids) return out;
  for (int pid : *pids) {
    std::optional<ChildProcess> p = ReadProcess(pid);
    if (p && p->ppid == parent) out.push_back(std::move(*p));
  }
  return out;
}

inline bool ProcessExists(int pid) {
  return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

// Polls until a child matching pred shows up; none after the time limit.
inline std::optional<ChildProcess> WaitForChild(
    const std::function<bool(const ChildProcess&)>& pred,
    std::chrono::milliseconds limit = std::chrono::seconds(30)) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    for (const ChildProcess& p : ChildProcesses()) {
      if (p.state != 'Z' && pred(p)) return p;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

inline bool HasArg(const ChildProcess& p, const std::string& arg) {
  for (const std::string& a : p.argv) {
    if (a == arg) return true;
  }
  return false;
}

}  // namespace testing_support
