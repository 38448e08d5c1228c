/*
 * Checks config loading: the first run writes the default file, values in an existing file replace
 * defaults unless they are zero or negative, type mismatches fail with a "parse config: " prefix,
 * and Replace, Default and Snapshot are tested against the file on disk and the record in memory.
 */
#include "config/config.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_env.h"

namespace {
namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The exact bytes the first load must write, with four-space indentation and a line feed after
// each line.
const char kFirstRunFile[] =
    "concurrency: 2\n"
    "output:\n"
    "    long_edge: 1280\n"
    "    jpg_quality: 90\n"
    "upload:\n"
    "    multipart_threshold_mb: 100\n"
    "    part_size_mb: 5\n"
    "    parallel_parts: 3\n";

// The arguments follow the file's order: concurrency, long edge, JPEG quality, multipart
// threshold, part size and parallel parts.
config::Data Make(std::int64_t c, std::int64_t le, std::int64_t q, std::int64_t th, std::int64_t ps,
                  std::int64_t pp) {
  config::Data d;
  d.Concurrency = c;
  d.Output = {le, q};
  d.Upload = {th, ps, pp};
  return d;
}

class ConfigTest : public ::testing::Test {
 protected:
  std::string Dir() const { return dirs_.config() + "/morvalen"; }
  std::string File() const { return Dir() + "/config.yaml"; }
  testing_support::ScopedUserDirs dirs_;
};

TEST_F(ConfigTest, FirstRunWritesTheEightLinesByteForByte) {
  ASSERT_FALSE(fs::exists(Dir()));
  auto store = config::Load();
  ASSERT_TRUE(store) << store.error().Text();
  EXPECT_EQ(ReadFile(File()), kFirstRunFile);
  EXPECT_EQ((*store)->Snapshot(), config::DefaultData());
  EXPECT_EQ((*store)->Path(), File());
  auto perms = fs::status(File()).permissions();
  EXPECT_EQ(perms & fs::perms::all, fs::perms(0644) & ~fs::perms(0));
}

struct FileCase {
  const char* name;
  std::string text;
  config::Data want;
};

// Prints only the case name, so a failure shows that name rather than the whole text and record.
void PrintTo(const FileCase& c, std::ostream* os) {
  *os << c.name;
}

class ConfigFileCases : public ConfigTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ConfigFileCases, LoadsOverDefaultsAndNeverRewritesTheFile) {
  WriteFile(File(), GetParam().text);
  auto store = config::Load();
  ASSERT_TRUE(store) << store.error().Text();
  EXPECT_EQ((*store)->Snapshot(), GetParam().want);
  // The file is read but never written back, even when some of its values were replaced by
  // defaults.
  EXPECT_EQ(ReadFile(File()), GetParam().text);
}

// Zero and negative values fall back to defaults, large ones are kept, unknown keys are skipped,
// and a key with no value keeps its default.
INSTANTIATE_TEST_SUITE_P(
    Files, ConfigFileCases,
    ::testing::Values(
        FileCase{"Empty", "", Make(2, 1280, 90, 100, 5, 3)},
        FileCase{"OnlyConcurrency", "concurrency: 4\n", Make(4, 1280, 90, 100, 5, 3)},
        FileCase{"ZeroAndNegativeBecomeDefaults", "concurrency: 0\noutput:\n    long_edge: -5\n",
                 Make(2, 1280, 90, 100, 5, 3)},
        FileCase{"HugeValuesUnchanged", "concurrency: 500\noutput:\n    long_edge: 100000\n",
                 Make(500, 100000, 90, 100, 5, 3)},
        FileCase{"UnknownKeysIgnored",
                 "colour: red\nconcurrency: 3\noutput:\n    width: 7\n    jpg_quality: 75\n"
                 "upload:\n    speed: fast\n    parallel_parts: 9\n",
                 Make(3, 1280, 75, 100, 5, 9)},
        FileCase{"KeyWithoutValueKeepsDefault", "concurrency:\noutput:\n",
                 Make(2, 1280, 90, 100, 5, 3)},
        FileCase{"AllSix",
                 "concurrency: 6\noutput:\n  long_edge: 640\n  jpg_quality: 50\nupload:\n"
                 "  multipart_threshold_mb: 1\n  part_size_mb: 2\n  parallel_parts: 8\n",
                 Make(6, 640, 50, 1, 2, 8)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConfigTest, TypeMismatchFailsWithParseConfigPrefix) {
  // Each text gives a known key the wrong kind of value (a word, a quoted string, a boolean, a
  // scalar where a section belongs, a list) or does not parse at all; a quoted "4" counts as a
  // string, not a number.
  for (const char* text : {"concurrency: four\n", "concurrency: \"4\"\n", "concurrency: true\n",
                           "output: 12\n", "concurrency: [1, 2]\n",
                           "upload:\n    part_size_mb: big\n", "concurrency: 1: 2: :\n  - x"}) {
    WriteFile(File(), text);
    auto store = config::Load();
    ASSERT_FALSE(store) << text;
    EXPECT_EQ(store.error().Text().rfind("parse config: ", 0), 0u) << store.error().Text();
    EXPECT_EQ(ReadFile(File()), text);
  }
}

TEST_F(ConfigTest, ReadFailureOtherThanMissingIsReturned) {
  fs::create_directories(File());  // a folder where the file belongs
  auto store = config::Load();
  ASSERT_FALSE(store);
  // A folder where the file belongs gives a read error that is returned without the parse prefix.
  EXPECT_NE(store.error().Text().rfind("parse config", 0), 0u);
}

TEST_F(ConfigTest, FolderThatCannotBeCreatedFails) {
  WriteFile(dirs_.config() + "/morvalen", "a file in the way");
  EXPECT_FALSE(config::Load());
}

TEST_F(ConfigTest, NoConfigFolderFailsWithThePlatformError) {
  ::unsetenv("XDG_CONFIG_HOME");
  ::unsetenv("HOME");
  auto store = config::Load();
  ASSERT_FALSE(store);
  // With neither XDG_CONFIG_HOME nor HOME set, Load returns the same error text as DefaultPath.
  EXPECT_EQ(store.error().Text(), config::DefaultPath().error().Text());
}

TEST_F(ConfigTest, ReplaceStoresUnmergedValuesAndTheNextLoadMerges) {
  auto store = config::Load();
  ASSERT_TRUE(store);
  config::Data d = Make(2, 0, 90, 100, 5, 3);
  // Replace stores and saves the record as given, so a zero long edge is kept; only the next Load
  // merges it to 1280, and that load leaves the file as it was.
  ASSERT_TRUE((*store)->Replace(d));
  EXPECT_EQ((*store)->Snapshot().Output.LongEdge, 0);
  EXPECT_NE(ReadFile(File()).find("    long_edge: 0\n"), std::string::npos);

  auto again = config::Load();
  ASSERT_TRUE(again);
  EXPECT_EQ((*again)->Snapshot().Output.LongEdge, 1280);
  EXPECT_NE(ReadFile(File()).find("    long_edge: 0\n"), std::string::npos);
}

TEST_F(ConfigTest, NegativeValuesAreWrittenWithMinus) {
  auto store = config::Load();
  ASSERT_TRUE(store);
  ASSERT_TRUE((*store)->Replace(Make(-1, 1280, 90, 100, 5, 3)));
  // The first 16 characters are "concurrency: -1" and its line feed, which also shows that
  // concurrency is written on the first line.
  EXPECT_EQ(ReadFile(File()).substr(0, 16), "concurrency: -1\n");
}

TEST_F(ConfigTest, DefaultStoreNeverWrites) {
  auto store = config::Default();
  EXPECT_EQ(store->Snapshot(), config::DefaultData());
  // The default store takes the new values in memory but writes nothing, so the config folder
  // never appears.
  ASSERT_TRUE(store->Replace(Make(9, 9, 9, 9, 9, 9)));
  EXPECT_EQ(store->Snapshot(), Make(9, 9, 9, 9, 9, 9));
  EXPECT_FALSE(fs::exists(Dir()));
}

TEST_F(ConfigTest, SaveFailureKeepsTheRecordInMemory) {
  // The store's path lies under a regular file, so saving cannot make its folder; Replace reports
  // that failure, but the new values stay in memory.
  config::Config store(config::DefaultData(), dirs_.tmp() + "/blocker/config.yaml");
  WriteFile(dirs_.tmp() + "/blocker", "file, not folder");
  auto st = store.Replace(Make(7, 1, 1, 1, 1, 1));
  EXPECT_FALSE(st);
  EXPECT_EQ(store.Snapshot().Concurrency, 7);
}

TEST_F(ConfigTest, SnapshotIsACopy) {
  auto store = config::Default();
  config::Data copy = store->Snapshot();
  copy.Concurrency = 99;
  EXPECT_EQ(store->Snapshot().Concurrency, 2);
  EXPECT_EQ(copy.Concurrency, 99);
}

TEST(ConfigMerge, OnlyZeroOrNegativeFieldsTakeDefaults) {
  // Traced: 0 becomes 2, -1 becomes 1280, 1 is kept, 0 becomes 100, 7 is kept and -100 becomes 3.
  EXPECT_EQ(config::mergeDefaults(Make(0, -1, 1, 0, 7, -100)), Make(2, 1280, 1, 100, 7, 3));
}

}  // namespace
