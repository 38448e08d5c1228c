/*
 * Checks the log writer's time prefix and its file output: each Write becomes one record with a
 * local-time stamp, and records from several threads must never mix inside the file.
 */
#include "base/log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/scoped_time_zone.h"
#include "support/temp_env.h"

namespace {

TEST(LogTest, PrefixIsLocalDateTimeWithMicroseconds) {
  // The prefix is in local time, so the zone is pinned to UTC for the expected texts to hold.
  testing_support::ScopedTimeZone utc("UTC");
  // 2024-03-09 14:05:07.004512 UTC
  EXPECT_EQ(base::log::FormatPrefix(1709993107004512LL), "2024/03/09 14:05:07.004512 ");
  EXPECT_EQ(base::log::FormatPrefix(0), "1970/01/01 00:00:00.000000 ");
}

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = dir_.Join("log.txt");
    // Binary, as the program's own log file: Windows would turn each line
    // feed into CR LF in a text-mode file.
    file_ = std::fopen(path_.c_str(), "ab");
    ASSERT_NE(file_, nullptr);
    // Output goes to the test's file before each test and is set back to nullptr in TearDown
    // before that file is closed.
    base::log::SetOutput(file_);
  }
  void TearDown() override {
    base::log::SetOutput(nullptr);
    std::fclose(file_);
  }
  testing_support::TempDir dir_;
  std::string path_;
  std::FILE* file_ = nullptr;
};

TEST_F(LogFileTest, OneRecordPerWriteWithLineFeedAddedOnlyWhenMissing) {
  base::log::Write("first");
  base::log::Write("second\n");
  // A message with inner line feeds stays one record: only its first line gets the prefix, and a
  // final line feed is added because it has none.
  base::log::Write("multi\nline\nmessage");
  std::string text = testing_support::ReadFile(path_);
  std::regex re(R"(^\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} first\n)"
                R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} second\n)"
                R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} multi\nline\nmessage\n$)");
  EXPECT_TRUE(std::regex_match(text, re)) << text;
}

TEST_F(LogFileTest, ConcurrentWritersNeverInterleave) {
  constexpr int kThreads = 8, kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      std::string body(100, static_cast<char>('a' + t));
      for (int i = 0; i < kLines; ++i) base::log::Write(body + "\n" + body);
    });
  }
  for (auto& th : threads) th.join();
  std::string text = testing_support::ReadFile(path_);
  // A record is a prefix, 100 copies of one thread's letter, a line feed and 100 more of the same
  // letter; the backreference rejects a record whose two halves came from different threads.
  std::regex record(R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} ([a-h])\1{99}\n\1{100}\n)");
  auto begin = std::sregex_iterator(text.begin(), text.end(), record);
  std::size_t covered = 0;
  int count = 0;
  for (auto it = begin; it != std::sregex_iterator(); ++it) {
    covered += static_cast<std::size_t>(it->length());
    ++count;
  }
  EXPECT_EQ(count, kThreads * kLines);
  // Finding every record is not enough: the matched lengths must also add up to the whole file, so
  // no stray bytes lie between records.
  EXPECT_EQ(covered, text.size());
}

}  // namespace
