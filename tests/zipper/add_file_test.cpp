/*
 * Tests zipper::addFile on a libarchive ZIP writer opened on a file in a temporary folder, set to
 * store entries uncompressed with UTF-8 names. One test checks that a missing source gives an
 * error naming the path and the system's reason; the other closes the archive and reads it back
 * with the Python reader.
 */
#include "zipper/add_file.h"

#include <archive.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/strings.h"
#include "support/temp_env.h"
#include "zip_reader.h"

namespace {

// A ZIP writer over a file, as the packer sets it up.
class WriterFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    writer_ = archive_write_new();
    ASSERT_EQ(archive_write_set_format_zip(writer_), ARCHIVE_OK);
    ASSERT_EQ(archive_write_set_options(writer_, "zip:compression=store,zip:hdrcharset=UTF-8"),
              ARCHIVE_OK);
    ASSERT_EQ(archive_write_open_filename(writer_, Archive().c_str()), ARCHIVE_OK);
  }
  void TearDown() override { archive_write_free(writer_); }
  std::string Archive() const { return dir_.Join("out.zip"); }

  testing_support::TempDir dir_;
  struct archive* writer_ = nullptr;
};

TEST_F(WriterFixture, MissingFileReturnsTheOpenError) {
  // Neither the file nor its "frames" folder is ever created.
  const std::string path = dir_.Join("frames/frame_00.jpg");
  const base::Status st = zipper::addFile(writer_, path, "frame_00.jpg");
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(base::Contains(st.error().Text(), path)) << st.error().Text();
  EXPECT_TRUE(base::Contains(st.error().Text(), "No such file")) << st.error().Text();
}

TEST_F(WriterFixture, EntryNameIsGivenNameWithForwardSlashes) {
  const std::string src = dir_.Join("frames");
  testing_support::WriteFile(src + "/on-disk.jpg", "frame bytes");
  ASSERT_TRUE(zipper::addFile(writer_, src + "/on-disk.jpg", "dir\\entry.jpg").ok());
  // Closing finishes the archive; before that the reader cannot open it.
  ASSERT_EQ(archive_write_close(writer_), ARCHIVE_OK);

  const auto zip = zipper_test::ReadWithPython(Archive(), src);
  ASSERT_TRUE(zip.opened) << zip.output;
  ASSERT_EQ(zip.entries.size(), 1u);
  EXPECT_EQ(zip.entries[0].name, "dir/entry.jpg");
  // Method 0 is stored, as set by zip:compression=store in SetUp.
  EXPECT_EQ(zip.entries[0].method, 0);
  // 11 is the length of "frame bytes".
  EXPECT_EQ(zip.entries[0].size, 11);
}

}  // namespace
