/*
 * Checks how the error type wraps causes and marks cancellation, and how Result and Status each
 * hold either a value or an error.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include "base/result.h"

namespace {

// Wrap puts its own text before the cause's text with ": " between them and keeps the cause, so Is
// finds the cause from the wrapper but not the wrapper from the cause.
TEST(ErrorTest, WrapJoinsTextsAndKeepsTheCause) {
  base::Error root("dial tcp 127.0.0.1:1: connection refused");
  base::Error wrapped = base::Error::Wrap("请求 STS", root);
  EXPECT_EQ(wrapped.Text(), "请求 STS: dial tcp 127.0.0.1:1: connection refused");
  ASSERT_TRUE(wrapped.Cause().has_value());
  EXPECT_EQ(*wrapped.Cause(), root);
  EXPECT_TRUE(wrapped.Is(root));
  EXPECT_FALSE(root.Is(wrapped));
}

TEST(ErrorTest, CancellationIsAKindNotAText) {
  EXPECT_TRUE(base::IsCanceled(base::Canceled()));
  // Cancellation is still found under any depth of wrapping.
  EXPECT_TRUE(base::IsCanceled(base::Error::Wrap("a", base::Error::Wrap("b", base::Canceled()))));
  // The same words from elsewhere are not a cancellation.
  EXPECT_FALSE(base::IsCanceled(base::Error("context canceled")));
  EXPECT_FALSE(base::IsCanceled(base::Error("context deadline exceeded")));
  EXPECT_FALSE(base::IsCanceled(std::optional<base::Error>()));
}

TEST(ResultTest, HoldsValueOrError) {
  base::Result<int> ok(7);
  ASSERT_TRUE(ok);
  EXPECT_EQ(*ok, 7);
  base::Result<int> bad(base::Error("nope"));
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().Text(), "nope");
  // A default-made Status counts as success.
  base::Status fine;
  EXPECT_TRUE(fine.ok());
  base::Status failed = base::Error("x");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error().Text(), "x");
}

}  // namespace
