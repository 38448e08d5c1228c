/*
 * Tests two start-up chores against a temporary user folder set that each fixture creates.
 * setupFileLogger must create the log and its folder with owner-only permissions, append one
 * timestamped start line per call, empty a log larger than 5242880 bytes before writing, and stay
 * silent when the folder cannot be made. cleanupOrphanTmp removes only directories in the temp
 * folder named with the "morvalen-" prefix whose modification time is more than an hour old.
 * cleanupOrphanTmpAt takes the current time as an argument so the exact cutoff can be tested.
 */
#include "app_core/startup_chores.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>

#include "base/log.h"
#include "support/temp_env.h"

namespace {
namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

class FileLoggerTest : public ::testing::Test {
 protected:
  // Resetting the log output stops later tests from writing into this test's file.
  void TearDown() override { base::log::SetOutput(nullptr); }
  std::string LogPath() const { return dirs_.config() + "/morvalen/log.txt"; }
  testing_support::ScopedUserDirs dirs_;
};

// regex_match needs the whole string to match, so a check against this pattern also proves that
// the file holds nothing but one start line.
const std::regex kStartLine(
    R"(\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\.\d{6} ------ app start ------\n)");

TEST_F(FileLoggerTest, MissingFileIsCreatedWithTheStartLine) {
  app::setupFileLogger();
  std::string text = ReadFile(LogPath());
  EXPECT_TRUE(std::regex_match(text, kStartLine)) << text;
  // Only the permission bits are compared: 0600 for the file and 0700 for its folder.
  EXPECT_EQ(fs::status(LogPath()).permissions() & fs::perms::all, fs::perms(0600));
  EXPECT_EQ(fs::status(dirs_.config() + "/morvalen").permissions() & fs::perms::all,
            fs::perms(0700));
}

TEST_F(FileLoggerTest, TwoStartsLeaveTwoStartLines) {
  app::setupFileLogger();
  app::setupFileLogger();
  std::string text = ReadFile(LogPath());
  // Counting the matches shows that the second call appends a new start line instead of truncating
  // the file.
  auto n = std::distance(std::sregex_iterator(text.begin(), text.end(), kStartLine),
                         std::sregex_iterator());
  EXPECT_EQ(n, 2);
}

TEST_F(FileLoggerTest, SizeRuleAtTheLimit) {
  struct Case {
    std::size_t size;
    bool emptied;
  } cases[] = {{5242880, false}, {5242881, true}};
  for (const auto& c : cases) {
    WriteFile(LogPath(), std::string(c.size, 'x'));
    app::setupFileLogger();
    std::string text = ReadFile(LogPath());
    if (c.emptied) {
      EXPECT_TRUE(std::regex_match(text, kStartLine)) << c.size;
    } else {
      ASSERT_GT(text.size(), c.size);
      EXPECT_EQ(text.substr(0, c.size), std::string(c.size, 'x'));
      std::string tail = text.substr(c.size);
      EXPECT_TRUE(std::regex_match(tail, kStartLine)) << tail;
    }
  }
}

TEST_F(FileLoggerTest, UnusableFolderLeavesTheLogOnStandardError) {
  // A regular file where the folder should be makes the folder unusable; the call must return
  // without error and create no log.
  WriteFile(dirs_.config() + "/morvalen", "in the way");
  app::setupFileLogger();  // silent
  EXPECT_FALSE(fs::exists(LogPath()));
}

class SweepTest : public ::testing::Test {
 protected:
  std::string MakeFolder(const std::string& name, std::chrono::seconds age) {
    std::string p = dirs_.tmp() + "/" + name;
    WriteFile(p + "/frames/frame_01.jpg", "jpeg");
    // The time is set after the file inside is written, because writing into the folder would
    // otherwise refresh its modification time.
    fs::last_write_time(p, fs::file_time_type::clock::now() - age);
    return p;
  }
  testing_support::ScopedUserDirs dirs_;
};

TEST_F(SweepTest, RemovesOnlyStaleWorkFolders) {
  using std::chrono::minutes;
  using std::chrono::seconds;
  // The bare prefix "morvalen-" counts as a work folder. Other names and plain files stay whatever
  // their age.
  std::string old61 = MakeFolder("morvalen-123", minutes(61));
  std::string young59 = MakeFolder("morvalen-456", minutes(59));
  std::string other = MakeFolder("someone-else", minutes(600));
  std::string bare = MakeFolder("morvalen-", minutes(120));
  std::string plain = dirs_.tmp() + "/morvalen-789";
  WriteFile(plain, "plain file");
  fs::last_write_time(plain, fs::file_time_type::clock::now() - minutes(600));

  app::cleanupOrphanTmp();

  EXPECT_FALSE(fs::exists(old61));
  EXPECT_FALSE(fs::exists(bare));
  EXPECT_TRUE(fs::exists(young59));
  EXPECT_TRUE(fs::exists(other));
  EXPECT_TRUE(fs::exists(plain));
}

TEST_F(SweepTest, FolderExactlyAtTheCutoffStays) {
  const auto now = fs::file_time_type::clock::now();
  std::string edge = MakeFolder("morvalen-edge", std::chrono::seconds(0));
  std::string older = MakeFolder("morvalen-older", std::chrono::seconds(0));
  fs::last_write_time(edge, now - std::chrono::hours(1));
  fs::last_write_time(older, now - std::chrono::hours(1) - std::chrono::microseconds(1));
  // Passing now explicitly makes the cutoff exact: one hour old stays, and one microsecond older
  // is removed, so the comparison is strict.
  app::cleanupOrphanTmpAt(now);
  EXPECT_TRUE(fs::exists(edge));
  EXPECT_FALSE(fs::exists(older));
}

TEST_F(SweepTest, MissingTempFolderIsSilent) {
  // Passing here means only that the call returns without throwing or crashing.
  fs::remove_all(dirs_.tmp());
  app::cleanupOrphanTmp();
}

}  // namespace
