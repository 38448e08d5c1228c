/*
 * Round-trips an upload checkpoint through SaveCheckpoint/LoadCheckpoint and
 * EncodeCheckpoint/DecodeCheckpoint. It also checks that truncated, edited or unrelated text, and
 * a missing file, produce no checkpoint.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "oss/checkpoint.h"
#include "support/temp_env.h"

namespace {

oss::Checkpoint Sample() {
  oss::Checkpoint cp;
  cp.endpoint = "http://127.0.0.1:9000";
  cp.bucket = "brisquel-frames";
  cp.key = "images/数据 1.zip";
  cp.filePath = "/tmp/x/frames.zip";
  // 3 MiB plus 7 bytes with 1 MiB parts, so the plan's last part is short.
  cp.fileSize = 3 * 1048576 + 7;
  cp.fileMtimeNs = 1700000000123456789;
  cp.partSize = 1048576;
  cp.uploadId = "0004B9895DBBB6EC98E36A0F37E1D5A0";
  // Parts 1 and 3 are recorded with part 2 absent, so a gap in the part list must survive the
  // round trip.
  cp.parts = {{1, "\"AA\"", 1048576}, {3, "\"CC\"", 1048576}};
  return cp;
}

TEST(Checkpoint, SurvivesAFileRoundTrip) {
  testing_support::TempDir dir;
  const std::string path = dir.Join("frames.zip.cp");
  ASSERT_TRUE(oss::SaveCheckpoint(path, Sample()).ok());
  // After a successful save, no file named path + ".tmp" may remain beside the checkpoint.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
  auto loaded = oss::LoadCheckpoint(path);
  ASSERT_TRUE(loaded.has_value()) << loaded.error().Text();
  EXPECT_EQ(*loaded, Sample());

  // Saving over an existing checkpoint must replace it, not append to it.
  oss::Checkpoint next = Sample();
  next.parts.push_back({2, "\"BB\"", 1048576});
  ASSERT_TRUE(oss::SaveCheckpoint(path, next).ok());
  EXPECT_EQ(*oss::LoadCheckpoint(path), next);
}

TEST(Checkpoint, DamagedOrForeignFilesAreNotTrusted) {
  const std::string good = oss::EncodeCheckpoint(Sample());
  std::string edited = good;
  // The edited copy is still well-formed text with one ETag changed, so its rejection must come
  // from a content check rather than from parsing.
  edited.replace(edited.find("AA"), 2, "AB");
  const std::string cases[] = {
      "", "not json", good.substr(0, good.size() / 2), edited, "{\"md5\":\"x\"}", "[1,2,3]",
  };
  for (const std::string& text : cases) {
    EXPECT_FALSE(oss::DecodeCheckpoint(text).has_value()) << text;
  }
  EXPECT_TRUE(oss::DecodeCheckpoint(good).has_value());
}

TEST(Checkpoint, MissingFileIsAnError) {
  testing_support::TempDir dir;
  EXPECT_FALSE(oss::LoadCheckpoint(dir.Join("none.cp")).has_value());
}

}  // namespace
