#pragma once

// A test suite that shares one credentials stand-in (tools/devstack/
// sts_server.py) among its tests, put back to its start state before each.
// Header-only: the suites that use it link nlohmann_json themselves.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "support/devstack.h"

namespace testing_support {

class CredentialsStandInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { server_ = new DevstackProcess("sts_server.py"); }
  static void TearDownTestSuite() {
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(server_->ok());
    ASSERT_EQ(server_->Post("/_control/reset").status, 200);
  }

  static std::string Url(const std::string& path = "/api/sts") { return server_->BaseURL() + path; }
  // Shapes the next reply of /api/sts (see sts_server.py).
  static void Fault(const nlohmann::json& fault) {
    ASSERT_EQ(server_->Post("/_control/fault", fault.dump()).status, 200);
  }
  static void Config(const nlohmann::json& config) {
    ASSERT_EQ(server_->Post("/_control/config", config.dump()).status, 200);
  }
  // What the stand-in saw of /api/sts calls since the last reset.
  static nlohmann::json Stats() {
    return nlohmann::json::parse(server_->Get("/_control/stats").body);
  }
  static int Requests() { return Stats()["requests"]; }
  // The body bytes the last reply of /api/sts wrote, once it has stopped
  // writing (an endless one stops when the client goes away, or at the
  // stand-in's own bound of 64 MiB). Waits for
  // that for a minute at most; -1 when it is still writing then.
  static std::int64_t ReplyBytesOnceDone() {
    for (int i = 0; i < 6000; ++i) {
      const nlohmann::json stats = Stats();
      if (stats["last_reply_done"] == true) return stats["last_reply_bytes"];
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
  }

  static inline DevstackProcess* server_ = nullptr;
};

}  // namespace testing_support
