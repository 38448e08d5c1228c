/*
 * Tests of base::Context cancellation. WithCancel returns a child context and its cancel function;
 * cancelling reaches every descendant but neither parent nor siblings. A child made under a
 * cancelled parent starts done, Err reports a cancellation, and the Token drives
 * std::stop_callback.
 */
#include "base/context.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ContextTest, BackgroundNeverCancels) {
  auto bg = base::Context::Background();
  EXPECT_FALSE(bg.Done());
  EXPECT_FALSE(bg.Err().has_value());
  EXPECT_FALSE(bg.Token().stop_possible());
}

TEST(ContextTest, CancellingAParentCancelsEveryDescendantButNotSiblingsUp) {
  auto [parent, cancelParent] = base::Context::Background().WithCancel();
  auto [child, cancelChild] = parent.WithCancel();
  auto [grandchild, cancelGrandchild] = child.WithCancel();
  auto [other, cancelOther] = parent.WithCancel();

  cancelChild();
  EXPECT_TRUE(child.Done());
  EXPECT_TRUE(grandchild.Done());
  EXPECT_FALSE(parent.Done());
  EXPECT_FALSE(other.Done());

  cancelParent();
  EXPECT_TRUE(other.Done());
  ASSERT_TRUE(other.Err().has_value());
  EXPECT_TRUE(base::IsCanceled(*other.Err()));
  // A second cancel has no effect.
  cancelParent();  // harmless twice
  (void)cancelGrandchild;
  (void)cancelOther;
}

TEST(ContextTest, ChildOfCancelledParentStartsCancelled) {
  auto [parent, cancel] = base::Context::Background().WithCancel();
  cancel();
  auto [child, cancelChild] = parent.WithCancel();
  EXPECT_TRUE(child.Done());
  (void)cancelChild;
}

TEST(ContextTest, StopCallbackRunsOnCancelFromAnotherThread) {
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  std::atomic<bool> fired{false};
  std::stop_callback cb(ctx.Token(), [&] { fired = true; });
  // std::stop_callback runs in the thread that requests the stop, so the callback has already run
  // when join returns.
  std::thread t([c = cancel] { c(); });
  t.join();
  EXPECT_TRUE(fired);
}

TEST(ContextTest, CancelAfterContextIsGoneIsHarmless) {
  base::Context::CancelFunc cancel;
  {
    auto pair = base::Context::Background().WithCancel();
    // The cancel function is copied out and then called after the pair that held the context has
    // been destroyed.
    cancel = pair.second;
  }
  cancel();
}

}  // namespace
