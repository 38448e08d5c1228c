#include "zipper/zipper.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/strings.h"
#include "support/temp_env.h"
#include "zip_reader.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;
using zipper_test::ReadWithPython;

// Bytes that differ from file to file and from position to position, so a
// mixed-up or shifted entry cannot pass for the right one.
std::string Bytes(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  std::uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return st.st_mode;
}

void SetMtime(const std::string& path, std::int64_t unixSeconds) {
  const auto sys = std::chrono::system_clock::time_point(std::chrono::seconds(unixSeconds));
  fs::last_write_time(path, std::chrono::file_clock::from_sys(sys));
}

class PackTest : public ::testing::Test {
 protected:
  std::string Src() const { return dir_.Join("frames"); }
  std::string Dest() const { return dir_.Join("frames.zip"); }
  std::string Tmp() const { return Dest() + ".tmp"; }

  // Writes a file into the source folder and returns its path.
  std::string AddSource(const std::string& name, const std::string& bytes) {
    const std::string path = Src() + "/" + name;
    WriteFile(path, bytes);
    return path;
  }

  testing_support::TempDir dir_;
};

TEST_F(PackTest, TwentyFourFramesBecomeStoredEntriesInFrameOrder) {
  // Written in reverse so that creation order is not the order looked for;
  // one frame spans several read chunks.
  std::vector<std::string> names;
  for (int i = 23; i >= 0; --i) {
    const std::string name = base::Sprintf("frame_%02d.jpg", i);
    const std::size_t size = i == 7 ? 700 * 1024 + 13 : 1000 + static_cast<std::size_t>(i) * 37;
    const std::string path = AddSource(name, Bytes(size, static_cast<std::uint32_t>(i)));
    SetMtime(path, 1709258584 + i);  // 2024-03-01 02:03:04 UTC onwards
    if (i == 3) ::chmod(path.c_str(), 0640);
  }

  const base::Status st = zipper::Pack(base::Context::Background(), Src(), Dest());
  ASSERT_TRUE(st.ok()) << st.error().Text();
  EXPECT_FALSE(fs::exists(Tmp()));

  const auto zip = ReadWithPython(Dest(), Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  EXPECT_TRUE(zip.intact) << zip.output;
  EXPECT_EQ(zip.commentLength, 0u);
  ASSERT_EQ(zip.entries.size(), 24u) << zip.output;
  for (int i = 0; i < 24; ++i) {
    const auto& e = zip.entries[static_cast<std::size_t>(i)];
    const std::string name = base::Sprintf("frame_%02d.jpg", i);
    const std::string path = Src() + "/" + name;
    SCOPED_TRACE(name);
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(e.method, 0);  // stored
    EXPECT_EQ(e.size, static_cast<std::int64_t>(fs::file_size(path)));
    EXPECT_EQ(e.compressedSize, e.size);
    EXPECT_EQ(e.mode, Mode(path));
    EXPECT_EQ(e.mode, i == 3 ? (S_IFREG | 0640u) : Mode(path));
    EXPECT_EQ(e.utcMtime, 1709258584 + i);
    EXPECT_TRUE(e.sameBytes);
  }
  // The archive keeps the private mode of its temporary file.
  EXPECT_EQ(Mode(Dest()) & 0777u, 0600u);
}

// Workers pack side by side, each into its own work folder.
TEST_F(PackTest, ParallelPacksDoNotInterfere) {
  constexpr int kWorkers = 3;
  std::vector<std::string> srcs, dests;
  for (int w = 0; w < kWorkers; ++w) {
    srcs.push_back(dir_.Join(base::Sprintf("w%d/frames", w)));
    dests.push_back(dir_.Join(base::Sprintf("w%d/frames.zip", w)));
    for (int i = 0; i < 4; ++i) {
      WriteFile(srcs.back() + base::Sprintf("/frame_%02d.jpg", i),
                Bytes(20000, static_cast<std::uint32_t>(w * 10 + i)));
    }
  }
  std::vector<std::optional<base::Error>> results(kWorkers);
  {
    std::vector<std::jthread> workers;
    for (int w = 0; w < kWorkers; ++w) {
      workers.emplace_back([&, w] {
        const auto i = static_cast<std::size_t>(w);
        results[i] = zipper::Pack(base::Context::Background(), srcs[i], dests[i]).err();
      });
    }
  }
  for (std::size_t w = 0; w < kWorkers; ++w) {
    ASSERT_FALSE(results[w].has_value()) << results[w]->Text();
    const auto zip = ReadWithPython(dests[w], srcs[w]);
    ASSERT_TRUE(zip.opened) << zip.output;
    ASSERT_EQ(zip.entries.size(), 4u);
    for (const auto& e : zip.entries) EXPECT_TRUE(e.sameBytes) << e.name;
  }
}

TEST_F(PackTest, NamesInByteOrderWithForwardSlashes) {
  for (const char* name : {"a.jpg", "帧01.jpg", "B.jpg", "back\\slash.jpg", "_x", "A"}) {
    AddSource(name, Bytes(64, static_cast<std::uint32_t>(std::string(name).size())));
  }
  ASSERT_TRUE(zipper::Pack(base::Context::Background(), Src(), Dest()).ok());

  const auto zip = ReadWithPython(Dest(), Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  std::vector<std::string> got;
  for (const auto& e : zip.entries) {
    got.push_back(e.name);
    EXPECT_TRUE(e.sameBytes) << e.name;
  }
  EXPECT_EQ(got,
            (std::vector<std::string>{"A", "B.jpg", "_x", "a.jpg", "back/slash.jpg", "帧01.jpg"}));
  EXPECT_TRUE(zip.entries.back().utf8Flag);
}

TEST_F(PackTest, OnlyTheFolderItselfIsPacked) {
  AddSource("frame_00.jpg", Bytes(100, 1));
  AddSource("sub/frame_01.jpg", Bytes(100, 2));
  fs::create_directories(Src() + "/empty.jpg");
  ASSERT_EQ(::mkfifo((Src() + "/pipe.jpg").c_str(), 0600), 0);

  ASSERT_TRUE(zipper::Pack(base::Context::Background(), Src(), Dest()).ok());
  const auto zip = ReadWithPython(Dest(), Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  ASSERT_EQ(zip.entries.size(), 1u) << zip.output;
  EXPECT_EQ(zip.entries[0].name, "frame_00.jpg");
}

TEST_F(PackTest, EmptyFolderGivesEmptyArchiveEvenWhenCancelled) {
  fs::create_directories(Src());
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  cancel();
  // With nothing to add there is no point at which cancellation is checked.
  ASSERT_TRUE(zipper::Pack(ctx, Src(), Dest()).ok());
  const auto zip = ReadWithPython(Dest(), Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  EXPECT_TRUE(zip.intact);
  EXPECT_TRUE(zip.entries.empty());
  EXPECT_FALSE(fs::exists(Tmp()));
}

TEST_F(PackTest, CancelledContextLeavesNothingAndIsRecognised) {
  AddSource("frame_00.jpg", Bytes(100, 1));
  WriteFile(Dest(), "archive of an earlier run");
  auto [ctx, cancel] = base::Context::Background().WithCancel();
  cancel();

  const base::Status st = zipper::Pack(ctx, Src(), Dest());
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(base::IsCanceled(st.err()));
  EXPECT_EQ(st.error(), base::Canceled());
  EXPECT_FALSE(fs::exists(Tmp()));
  EXPECT_EQ(ReadFile(Dest()), "archive of an earlier run");
}

TEST_F(PackTest, MissingSourceCreatesNothing) {
  const std::string dest = dir_.Join("out/frames.zip");
  const base::Status st = zipper::Pack(base::Context::Background(), Src(), dest);
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(base::IsCanceled(st.err()));
  EXPECT_TRUE(base::Contains(st.error().Text(), Src())) << st.error().Text();
  EXPECT_FALSE(fs::exists(dir_.Join("out")));
}

TEST_F(PackTest, ReplacesDestinationAndReusesStaleTmp) {
  AddSource("frame_00.jpg", Bytes(300, 1));
  AddSource("frame_01.jpg", Bytes(300, 2));
  WriteFile(Dest(), "old archive");
  // Longer than the new archive: anything not truncated would trail it.
  WriteFile(Tmp(), Bytes(64 * 1024, 9));

  ASSERT_TRUE(zipper::Pack(base::Context::Background(), Src(), Dest()).ok());
  EXPECT_FALSE(fs::exists(Tmp()));
  EXPECT_LT(fs::file_size(Dest()), 64u * 1024u);
  const auto zip = ReadWithPython(Dest(), Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  EXPECT_TRUE(zip.intact);
  EXPECT_EQ(zip.entries.size(), 2u);
}

TEST_F(PackTest, CreatesMissingDestinationFolders) {
  AddSource("frame_00.jpg", Bytes(10, 1));
  const std::string dest = dir_.Join("work/a/b/frames.zip");
  ASSERT_TRUE(zipper::Pack(base::Context::Background(), Src(), dest).ok());
  const auto zip = ReadWithPython(dest, Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  EXPECT_EQ(zip.entries.size(), 1u);
}

TEST_F(PackTest, DestinationFolderBlockedByAFile) {
  AddSource("frame_00.jpg", Bytes(10, 1));
  WriteFile(dir_.Join("work"), "a file where a folder should be");
  const base::Status st =
      zipper::Pack(base::Context::Background(), Src(), dir_.Join("work/frames.zip"));
  EXPECT_FALSE(st.ok());
}

// A file that can be listed and opened but whose reading fails half-way
// through the folder: the partial archive must not survive.
TEST_F(PackTest, ReadFailureMidwayRemovesTmp) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "needs /proc";
  AddSource("frame_00.jpg", Bytes(5000, 1));
  AddSource("frame_01.jpg", Bytes(5000, 2));
  fs::create_symlink("/proc/self/mem", Src() + "/frame_02.jpg");  // reading at 0 fails
  AddSource("frame_03.jpg", Bytes(5000, 3));

  const base::Status st = zipper::Pack(base::Context::Background(), Src(), Dest());
  ASSERT_FALSE(st.ok());
  EXPECT_FALSE(base::IsCanceled(st.err()));
  EXPECT_TRUE(base::Contains(st.error().Text(), "frame_02.jpg")) << st.error().Text();
  EXPECT_FALSE(fs::exists(Tmp()));
  EXPECT_FALSE(fs::exists(Dest()));
}

// A file that yields more bytes than its size said (procfs reports 0) must
// fail rather than reach the archive cut short.
TEST_F(PackTest, FileLongerThanMeasuredFails) {
  if (!fs::exists("/proc/self/status")) GTEST_SKIP() << "needs /proc";
  AddSource("frame_00.jpg", Bytes(5000, 1));
  fs::create_symlink("/proc/self/status", Src() + "/frame_01.jpg");

  const base::Status st = zipper::Pack(base::Context::Background(), Src(), Dest());
  ASSERT_FALSE(st.ok());
  EXPECT_TRUE(base::Contains(st.error().Text(), "frame_01.jpg")) << st.error().Text();
  EXPECT_FALSE(fs::exists(Tmp()));
  EXPECT_FALSE(fs::exists(Dest()));
}

// A file that is gone by its turn, after the folder was listed. The packer
// has no pause between the two, so the test makes one: its ".tmp" is a named
// pipe with a one-page buffer, and the packer stalls in its first write,
// half-way through the large first file, until the test reads. By then the
// listing is done; the test removes the later file (or the target of a
// symbolic link to it) and only then lets the packer go on.
class VanishingFile : public PackTest, public ::testing::WithParamInterface<bool> {};

TEST_P(VanishingFile, ReturnsTheOpenErrorAndRemovesTmp) {
  const bool viaSymlink = GetParam();
  AddSource("frame_00.jpg", Bytes(1024 * 1024, 1));
  std::string doomed;
  if (viaSymlink) {
    doomed = dir_.Join("elsewhere/frame.jpg");
    WriteFile(doomed, Bytes(100, 2));
    fs::create_symlink(doomed, Src() + "/frame_01.jpg");
  } else {
    doomed = AddSource("frame_01.jpg", Bytes(100, 2));
  }
  AddSource("frame_02.jpg", Bytes(100, 3));
  ASSERT_EQ(::mkfifo(Tmp().c_str(), 0600), 0);
  const int pipe = ::open(Tmp().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(pipe, 0);
  ::fcntl(pipe, F_SETPIPE_SZ, 4096);

  std::optional<base::Error> packed;
  std::thread packer(
      [&] { packed = zipper::Pack(base::Context::Background(), Src(), Dest()).err(); });
  // The first bytes mean the packer has listed the folder and is stuck in
  // frame_00.jpg. The time limit only keeps a broken packer from hanging
  // the test.
  pollfd ready{pipe, POLLIN, 0};
  const bool stalled = ::poll(&ready, 1, 60'000) == 1 && (ready.revents & POLLIN);
  EXPECT_TRUE(stalled);
  fs::remove(doomed);
  ::fcntl(pipe, F_SETFL, 0);
  char buf[65536];
  while (::read(pipe, buf, sizeof buf) > 0) {
  }
  packer.join();
  ::close(pipe);

  ASSERT_TRUE(packed.has_value());
  EXPECT_EQ(packed->Text(), "open " + Src() + "/frame_01.jpg: No such file or directory");
  EXPECT_FALSE(base::IsCanceled(*packed));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Tmp())));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Dest())));
}

INSTANTIATE_TEST_SUITE_P(Kinds, VanishingFile, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "target_of_a_link" : "file");
});

TEST_F(PackTest, FailedRenameKeepsTmp) {
  AddSource("frame_00.jpg", Bytes(10, 1));
  // A non-empty folder under the destination name cannot be replaced by a file.
  WriteFile(Dest() + "/keep", "x");
  const base::Status st = zipper::Pack(base::Context::Background(), Src(), Dest());
  ASSERT_FALSE(st.ok());
  ASSERT_TRUE(fs::is_regular_file(Tmp()));
  const auto zip = ReadWithPython(Tmp(), Src());
  ASSERT_TRUE(zip.opened) << zip.output;
  EXPECT_EQ(zip.entries.size(), 1u);
}

}  // namespace
