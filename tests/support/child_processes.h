#pragma once

// Looks at this process's children through /proc (Linux), so tests can see
// that a child was started, killed and reaped.

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

struct ChildProcess {
  int pid = 0;
  char state = '?';  // 'Z' for a zombie
  std::vector<std::string> argv;
};

inline std::vector<ChildProcess> ChildProcesses(int parent = static_cast<int>(::getpid())) {
  std::vector<ChildProcess> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream statFile(entry.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
    std::size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    ChildProcess p;
    int ppid = 0;
    rest >> p.state >> ppid;
    if (ppid != parent) continue;
    p.pid = std::stoi(name);
    std::ifstream cmdFile(entry.path() / "cmdline");
    std::string arg;
    while (std::getline(cmdFile, arg, '\0')) p.argv.push_back(arg);
    out.push_back(std::move(p));
  }
  return out;
}

inline bool ProcessExists(int pid) {
  std::error_code ec;
  return std::filesystem::exists("/proc/" + std::to_string(pid), ec);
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
