/*
 * Tests IdQueue, a bounded FIFO of task identifiers. TryPush never blocks and reports kPushed,
 * kFull or kClosed. Pop hands out identifiers in push order and returns nullopt once the queue is
 * closed and empty.
 */
#include "task/id_queue.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace task {
namespace {

TEST(IdQueue, InsertNeverWaitsAndRefusesBeyondCapacity) {
  IdQueue q(3);
  for (const char* id : {"a", "b", "c"}) EXPECT_EQ(q.TryPush(id), IdQueue::PushResult::kPushed);
  EXPECT_EQ(q.TryPush("d"), IdQueue::PushResult::kFull);
  EXPECT_EQ(q.Pop(), "a");
  EXPECT_EQ(q.TryPush("d"), IdQueue::PushResult::kPushed);
  for (const char* id : {"b", "c", "d"}) EXPECT_EQ(q.Pop(), id);
}

TEST(IdQueue, CloseHandsOutWhatIsLeftThenEnds) {
  IdQueue q(4);
  ASSERT_EQ(q.TryPush("a"), IdQueue::PushResult::kPushed);
  q.Close();
  EXPECT_EQ(q.TryPush("b"), IdQueue::PushResult::kClosed);
  EXPECT_EQ(q.Pop(), "a");
  EXPECT_EQ(q.Pop(), std::nullopt);
}

TEST(IdQueue, CloseWakesAWaitingTaker) {
  IdQueue q(4);
  std::optional<std::string> got = "unset";
  // Pop may run before or after Close. Either way it must return nullopt, so the join cannot hang.
  std::thread taker([&] { got = q.Pop(); });
  q.Close();
  taker.join();
  EXPECT_EQ(got, std::nullopt);
}

}  // namespace
}  // namespace task
