/*
 * Checks how progressListener turns OSS progress events into (consumed, total) callback reports.
 * The total always comes from the size given at construction. Only data and completed events reach
 * the callback.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "uploader/progress_listener.h"

namespace {

using Report = std::pair<std::int64_t, std::int64_t>;

TEST(ProgressListener, DataAndCompletedReachTheCallbackStartedAndFailedDoNot) {
  std::vector<Report> seen;
  uploader::progressListener listener(
      [&](std::int64_t consumed, std::int64_t total) { seen.emplace_back(consumed, total); }, 1000);
  using T = oss::ProgressEventType;
  // The event's own total is ignored: the file's size read at the start counts.
  for (const oss::ProgressEvent& e :
       {oss::ProgressEvent{T::kStarted, 0, 999}, oss::ProgressEvent{T::kData, 400, 999},
        oss::ProgressEvent{T::kFailed, 400, 999}, oss::ProgressEvent{T::kData, 900, 999},
        oss::ProgressEvent{T::kCompleted, 7, 999}}) {
    listener.ProgressChanged(e);
  }
  // Completed reports the constructed size twice, so its event's consumed of 7 becomes {1000,
  // 1000}. Started and failed add nothing, which leaves three reports.
  EXPECT_EQ(seen, (std::vector<Report>{{400, 1000}, {900, 1000}, {1000, 1000}}));
}

TEST(ProgressListener, EmptyFileCompletesAsZeroOfZero) {
  std::vector<Report> seen;
  uploader::progressListener listener(
      [&](std::int64_t consumed, std::int64_t total) { seen.emplace_back(consumed, total); }, 0);
  listener.ProgressChanged({oss::ProgressEventType::kCompleted, 0, 0});
  // With a size of 0, completion still reports once, as {0, 0}.
  EXPECT_EQ(seen, (std::vector<Report>{{0, 0}}));
}

TEST(ProgressListener, WithoutCallbackNothingHappens) {
  // With a null callback the events are simply dropped; the test passes if neither call crashes.
  uploader::progressListener listener(nullptr, 10);
  listener.ProgressChanged({oss::ProgressEventType::kData, 5, 10});
  listener.ProgressChanged({oss::ProgressEventType::kCompleted, 10, 10});
}

}  // namespace
