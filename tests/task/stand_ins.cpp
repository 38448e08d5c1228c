/*
 * Starts the credentials server, then the OSS server with the credentials server's URL, then posts
 * the OSS URL back to the credentials server; each step needs a URL from an earlier one, and ok()
 * turns true only on a 200 reply.
 */
#include "stand_ins.h"

#include <gtest/gtest.h>

namespace task_testing {

StandIns::StandIns() {
  sts_ = std::make_unique<testing_support::DevstackProcess>(
      "sts_server.py", std::vector<std::string>{"--bucket", kBucket, "--key-prefix", kKeyPrefix});
  if (!sts_->ok()) return;
  oss_ = std::make_unique<testing_support::DevstackProcess>(
      "oss_server.py",
      std::vector<std::string>{"--sts-control", sts_->BaseURL(), "--bucket", kBucket});
  if (!oss_->ok()) return;
  auto reply = sts_->Post("/_control/config", "{\"endpoint\": \"" + oss_->BaseURL() + "\"}");
  ok_ = reply.status == 200;
  if (!ok_) ADD_FAILURE() << "configuring the credentials stand-in: " << reply.status;
}

std::shared_ptr<sts::Client> StandIns::NewStsClient() const {
  return sts::NewClient(sts_->BaseURL() + "/api/sts", "GET", {},
                        sts::Defaults{kBucket, oss_->BaseURL(), kKeyPrefix});
}

bool StandIns::HasObject(const std::string& key) const {
  return oss_->Get("/_control/object?bucket=" + std::string(kBucket) + "&key=" + key).status == 200;
}

}  // namespace task_testing
