#pragma once

#include <memory>
#include <string>

#include "sts/client.h"
#include "support/devstack.h"

namespace task_testing {

inline constexpr char kBucket[] = "brisquel-frames";
inline constexpr char kKeyPrefix[] = "frames-test";

// The credentials stand-in and the OSS stand-in wired together: the OSS
// stand-in checks each request against the keys the credentials stand-in
// issued, and the issued credentials name the OSS stand-in as endpoint.
class StandIns {
 public:
  StandIns();
  bool ok() const { return ok_; }
  // A credentials client with an empty cache, pointed at the stand-in.
  std::shared_ptr<sts::Client> NewStsClient() const;
  testing_support::DevstackProcess& sts() { return *sts_; }
  testing_support::DevstackProcess& oss() { return *oss_; }
  // True when the OSS stand-in holds an object under key in kBucket.
  bool HasObject(const std::string& key) const;

 private:
  std::unique_ptr<testing_support::DevstackProcess> sts_;
  std::unique_ptr<testing_support::DevstackProcess> oss_;
  bool ok_ = false;
};

}  // namespace task_testing
