#include "support/devstack.h"

#include "support/temp_env.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

// The current environment is passed to posix_spawnp so the child sees the same variables as the
// test.
extern char** environ;

namespace testing_support {
namespace {

constexpr auto kStartLimit = std::chrono::seconds(20);

// Reads stdout until a line "READY port=<n>" or the limit.
int ReadReadyLine(int fd) {
  // Chunks are gathered because the READY line may arrive split across several reads.
  std::string buf;
  const auto deadline = std::chrono::steady_clock::now() + kStartLimit;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // The remaining time is recomputed on each pass so that all the polls together stay within the
    // deadline. A negative value is clamped to zero.
    const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          deadline - std::chrono::steady_clock::now())
                                          .count());
    if (::poll(&p, 1, left > 0 ? left : 0) <= 0) break;
    char chunk[256];
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // End of file means the child closed its stdout, usually by exiting, so no READY line can
    // follow.
    if (n <= 0) break;
    buf.append(chunk, static_cast<std::size_t>(n));
    const std::size_t nl = buf.find('\n');
    if (nl == std::string::npos) continue;
    int port = 0;
    // Only the first line is examined. Any other first line ends the wait at once and gives 0, the
    // failure value.
    if (std::sscanf(buf.substr(0, nl).c_str(), "READY port=%d", &port) == 1) return port;
    break;
  }
  return 0;
}

bool WriteAll(int fd, const std::string& data) {
  std::size_t off = 0;
  while (off < data.size()) {
    // send may write only part of the data, hence the loop. MSG_NOSIGNAL turns a closed peer into
    // an error instead of a SIGPIPE that would end the test process.
    const ssize_t n = ::send(fd, data.data() + off, data.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

DevstackProcess::DevstackProcess(const std::string& script, const std::vector<std::string>& args) {
  int fds[2];
  // Both ends are close-on-exec so that the child gets only the write end, through the dup2 onto
  // its stdout, which does not carry the flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return;
  }
  const std::string pythonPath = PythonExecutable();
  const char* python = pythonPath.c_str();
  std::string scriptPath = BRISQUEL_DEVSTACK_DIR;
  scriptPath.append("/").append(script);
  // A test that dies takes its stand-ins with it, also one that dies before
  // the stand-in has started far enough to look at its parent.
  std::vector<std::string> argv = {
      python, "-u", scriptPath, "--port", "0", "--exit-with-parent", std::to_string(::getpid())};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> cargv;
  for (auto& a : argv) cargv.push_back(a.data());
  cargv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, python, &actions, nullptr, cargv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  stdoutFd_ = fds[0];
  // posix_spawnp returns the error number instead of setting errno.
  if (rc != 0) {
    ADD_FAILURE() << "cannot start python3: " << std::strerror(rc);
    return;
  }
  pid_ = pid;
  port_ = ReadReadyLine(stdoutFd_);
  if (port_ == 0) ADD_FAILURE() << script << " did not report READY";
}

// SIGTERM first, then a check every 10 ms for up to five seconds. After that comes SIGKILL and a
// blocking wait, so the child is always reaped.
DevstackProcess::~DevstackProcess() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  if (stdoutFd_ >= 0) ::close(stdoutFd_);
}

std::string DevstackProcess::BaseURL() const {
  return "http://127.0.0.1:" + std::to_string(port_);
}

// HTTP/1.0 makes the server close the connection after replying, so reading until recv returns 0
// collects the whole reply. A stall ends after the 10-second receive timeout.
DevstackProcess::Reply DevstackProcess::Call(const std::string& method, const std::string& path,
                                             const std::string& jsonBody) const {
  Reply reply;
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return reply;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port_));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string request = method + " " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n";
  if (method != "GET") {
    request +=
        "Content-Type: application/json\r\nContent-Length: " + std::to_string(jsonBody.size()) +
        "\r\n";
  }
  request += "\r\n";
  if (method != "GET") request += jsonBody;
  std::string raw;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      WriteAll(fd, request)) {
    char chunk[4096];
    ssize_t n;
    while ((n = ::recv(fd, chunk, sizeof chunk, 0)) > 0)
      raw.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  int status = 0;
  // %*s skips the protocol version, so "HTTP/1.0 200 OK" gives 200. When nothing was read, the
  // status keeps its default.
  if (std::sscanf(raw.c_str(), "HTTP/%*s %d", &status) == 1) reply.status = status;
  const std::size_t bodyStart = raw.find("\r\n\r\n");
  if (bodyStart != std::string::npos) reply.body = raw.substr(bodyStart + 4);
  return reply;
}

// Binding to port 0 makes the kernel pick a free port, which is read back before the socket is
// closed. On failure the result is 0.
int UnusedLoopbackPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = 0;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0) {
    port = ntohs(addr.sin_port);
  }
  ::close(fd);
  return port;
}

// Writes key.pem and cert.pem into dir: a P-256 key and a certificate valid for two days, whose
// subjectAltName lists 127.0.0.1. Returns true only when the command exits with status 0.
bool MakeSelfSignedCert(const std::string& dir) {
  const std::string cmd =
      "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
      "-nodes -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
      "-keyout '" +
      dir + "/key.pem' -out '" + dir + "/cert.pem' >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

}  // namespace testing_support
