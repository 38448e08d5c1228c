// Checks the client makes before anything is sent: bucket names and the cut
// of a file into parts.

#include <gtest/gtest.h>

#include <string>

#include "oss/bucket_name.h"
#include "oss/part_plan.h"

namespace {

// Accepted names here are 3 to 63 characters of lowercase letters, digits and hyphens. The bad
// list covers the edges: length 2 and 64, an uppercase letter, an underscore, a leading or
// trailing hyphen, dots, and the empty name.
TEST(BucketName, FollowsTheServiceRule) {
  for (const std::string& good : {std::string("abc"), std::string("brisquel-frames"),
                                  std::string("0a9"), std::string(63, 'a')}) {
    EXPECT_TRUE(oss::CheckBucketName(good).ok()) << good;
  }
  for (const std::string& bad :
       {std::string("ab"), std::string(64, 'a'), std::string("Bucket"), std::string("under_score"),
        std::string("-abc"), std::string("abc-"), std::string("a.b.c"), std::string("")}) {
    SCOPED_TRACE(bad);
    auto st = oss::CheckBucketName(bad);
    ASSERT_FALSE(st.ok());
    // Every refusal carries this fixed prefix, so callers can tell a local refusal from a service
    // error.
    EXPECT_TRUE(st.error().Text().starts_with("oss: invalid bucket name: "));
    // No service code: the name is refused locally.
    EXPECT_EQ(st.error().Text().find("ErrorCode"), std::string::npos);
  }
}

TEST(BucketName, ErrorNeverQuotesTheName) {
  // A name a user typed must not make the text read like a network failure.
  auto st = oss::CheckBucketName("TLS-timeout-EOF");
  ASSERT_FALSE(st.ok());
  // Each word would make a classifier that searches the text take the error for a network failure.
  for (const char* word : {"TLS", "timeout", "EOF"}) {
    EXPECT_EQ(st.error().Text().find(word), std::string::npos) << st.error().Text();
  }
}

// 3 MiB plus 5 bytes with 1 MiB parts gives 4 parts. They are numbered from 1, with offsets 0,
// 1048576 and 2097152, then a last part of 5 bytes.
TEST(PartPlan, CutsIntoFullPartsAndAShortLastOne) {
  auto plan = oss::PlanParts(3 * 1048576 + 5, 1048576);
  ASSERT_TRUE(plan.has_value());
  ASSERT_EQ(plan->size(), 4u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ((*plan)[i].number, i + 1);
    EXPECT_EQ((*plan)[i].offset, i * 1048576LL);
    EXPECT_EQ((*plan)[i].size, 1048576);
  }
  EXPECT_EQ((*plan)[3].size, 5);

  // An exact multiple gives no empty trailing part.
  auto exact = oss::PlanParts(2 * 102400, 102400);
  ASSERT_TRUE(exact.has_value());
  EXPECT_EQ(exact->size(), 2u);

  // A zero-byte file still gets one part, of size 0.
  auto empty = oss::PlanParts(0, 102400);
  ASSERT_TRUE(empty.has_value());
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_EQ((*empty)[0].size, 0);
}

// Part size must lie between 102400 bytes and 5 GiB inclusive, and a file may need at most 10000
// parts. 10000 × 102400 bytes fits exactly; one byte more would need 10001 parts.
TEST(PartPlan, LimitsAreEnforced) {
  struct Case {
    long long fileSize;
    long long partSize;
    bool ok;
  };
  const Case cases[] = {
      {1000, 102399, false},
      {1000, 102400, true},
      {1000, 5LL << 30, true},
      {1000, (5LL << 30) + 1, false},
      {10000LL * 102400, 102400, true},
      {10000LL * 102400 + 1, 102400, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.fileSize << "/" << c.partSize);
    auto plan = oss::PlanParts(c.fileSize, c.partSize);
    EXPECT_EQ(plan.has_value(), c.ok);
  }
}

}  // namespace
