#pragma once

#include <string>
#include <vector>

namespace testing_support {

// A stand-in service from tools/devstack, run as a child process for the
// object's life. The script is started with "--port 0" plus the given
// arguments and must print "READY port=<n>" once it listens on 127.0.0.1.
// The constructor fails the current test (ADD_FAILURE) when that line does
// not come; port() is then 0. The destructor kills and reaps the process.
class DevstackProcess {
 public:
  DevstackProcess(const std::string& script, const std::vector<std::string>& args = {});
  ~DevstackProcess();
  DevstackProcess(const DevstackProcess&) = delete;
  DevstackProcess& operator=(const DevstackProcess&) = delete;

  bool ok() const { return port_ != 0; }
  int port() const { return port_; }
  // "http://127.0.0.1:<port>"
  std::string BaseURL() const;

  struct Reply {
    int status = 0;  // 0 when the call itself failed
    std::string body;
  };
  // One plain HTTP/1.0 call to the stand-in (its control API under
  // /_control/), with a JSON body for POST. Uses raw sockets, so tests of
  // the HTTP client do not steer the service through the client under test.
  Reply Call(const std::string& method, const std::string& path,
             const std::string& jsonBody = "") const;
  Reply Get(const std::string& path) const { return Call("GET", path); }
  Reply Post(const std::string& path, const std::string& jsonBody = "{}") const {
    return Call("POST", path, jsonBody);
  }

 private:
  int pid_ = -1;
  int stdoutFd_ = -1;
  int port_ = 0;
};

// A port on 127.0.0.1 that nothing listens on (bound once and released).
int UnusedLoopbackPort();

// Writes a fresh self-signed certificate for 127.0.0.1 and its key into dir
// (cert.pem, key.pem) with the openssl command; false when that fails.
bool MakeSelfSignedCert(const std::string& dir);

}  // namespace testing_support
