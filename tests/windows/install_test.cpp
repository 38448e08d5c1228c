// The embedded FFmpeg installed from the program's RCDATA resource into the
// per-user cache folder that %LocalAppData% names.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/context.h"
#include "base/paths.h"
#include "base/process.h"
#include "base/win_text.h"
#include "child.h"
#include "extract/ffmpeg_extractor.h"
#include "extract/ffmpeg_install.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

std::span<const std::byte> Bytes(const std::string& s) {
  return {reinterpret_cast<const std::byte*>(s.data()), s.size()};
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(base::ToPath(dir))) {
    out.push_back(base::FromPath(e.path().filename()));
  }
  return out;
}

TEST(WindowsFFmpegTag, DigestsFromCNG) {
  struct Case {
    std::string bytes;
    const char* tag;
  } cases[] = {
      {"", "e3b0c442"},
      {"abc", "ba7816bf"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61"},
      {std::string(1000000, 'a'), "cdc76e5c"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(extract::ffmpegTag(Bytes(c.bytes)).value(), c.tag) << c.bytes.size();
  }
}

TEST(WindowsFFmpegTag, ResourceIsTheWholeExecutable) {
  std::span<const std::byte> resource = extract::ffmpegResource();
  ASSERT_GT(resource.size(), 2u);
  EXPECT_EQ(std::memcmp(resource.data(), "MZ", 2), 0);
  // The digest CMake took of the file at build time.
  EXPECT_EQ(extract::ffmpegTag(resource).value(), std::string(BRISQUEL_FFMPEG_SHA256, 8));
}

// The process-wide installation: the one test in this program that calls
// resolveFFmpegPath, so it starts from nothing.
TEST(WindowsResolveFFmpegPath, InstallsIntoLocalAppDataOnceAndRuns) {
  TempDir dir;
  const std::string local = dir.path() + "\\本地 数据";
  ASSERT_EQ(::_wputenv_s(L"LocalAppData", base::win::Widen(local).c_str()), 0);

  auto extractor = extract::newFFmpegExtractor();
  base::Result<std::string> installed = extractor->path();
  ASSERT_TRUE(installed) << installed.error().Text();

  const std::string bin = local + "\\morvalen\\bin";
  const std::string tag = extract::ffmpegTag(extract::ffmpegResource()).value();
  EXPECT_EQ(*installed, bin + "\\ffmpeg-" + tag + ".exe");
  EXPECT_EQ(Names(bin), std::vector<std::string>{"ffmpeg-" + tag + ".exe"});
  EXPECT_EQ(fs::file_size(base::ToPath(*installed)), extract::ffmpegResource().size());
  const std::string onDisk = ReadFile(*installed);
  EXPECT_TRUE(std::memcmp(onDisk.data(), extract::ffmpegResource().data(), onDisk.size()) == 0);

  // Every later call answers with the same path and touches nothing.
  const auto stamp = fs::last_write_time(base::ToPath(*installed));
  EXPECT_EQ(extract::resolveFFmpegPath().value(), *installed);
  EXPECT_EQ(extract::newFFmpegExtractor()->path().value(), *installed);
  EXPECT_EQ(fs::last_write_time(base::ToPath(*installed)), stamp);

  // The installed file is a working FFmpeg, started hidden by its full path.
  auto run =
      base::RunProcess(base::Context::Background(), {*installed, {"-hide_banner", "-version"}});
  ASSERT_TRUE(run) << run.error().Text();
  EXPECT_EQ(run->exitCode, 0) << run->stderrText;
}

TEST(WindowsInstallFFmpeg, SecondInstallationReusesTheFileUnread) {
  TempDir dir;
  const std::string cache = dir.path() + "\\缓存";
  const std::string content = "pretend ffmpeg";
  auto first = extract::installFFmpeg(Bytes(content), cache);
  ASSERT_TRUE(first) << first.error().Text();
  EXPECT_EQ(fs::path(base::ToPath(*first)).extension(), ".exe");
  EXPECT_EQ(ReadFile(*first), content);

  // Same size, other content, an old time stamp: taken as installed, untouched.
  const std::string other(content.size(), 'z');
  WriteFile(*first, other);
  fs::last_write_time(base::ToPath(*first),
                      fs::file_time_type::clock::now() - std::chrono::hours(48));
  // As stored, in the file system's own resolution.
  const auto old = fs::last_write_time(base::ToPath(*first));
  auto second = extract::installFFmpeg(Bytes(content), cache);
  ASSERT_TRUE(second) << second.error().Text();
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(ReadFile(*second), other);
  EXPECT_EQ(fs::last_write_time(base::ToPath(*second)), old);

  // Another size is replaced, and no temporary file stays behind.
  WriteFile(*first, "short");
  auto third = extract::installFFmpeg(Bytes(content), cache);
  ASSERT_TRUE(third) << third.error().Text();
  EXPECT_EQ(ReadFile(*third), content);
  EXPECT_EQ(Names(cache + "\\morvalen\\bin"),
            std::vector<std::string>{base::FromPath(fs::path(base::ToPath(*third)).filename())});
}

// Two instances of the program, each in a process of its own, start their
// first extraction at the same moment on an empty cache folder: both get the
// whole executable under its one name, and no temporary file stays. Several
// rounds, each on a folder of its own.
TEST(WindowsInstallFFmpeg, TwoProcessesInstallingAtOnceBothGetTheExecutable) {
  std::filesystem::path childPath = base::ToPath(BRISQUEL_INSTALL_CHILD);
  const std::string child = base::FromPath(childPath.make_preferred());
  const std::span<const std::byte> resource = extract::ffmpegResource();
  const std::string exeName = "ffmpeg-" + extract::ffmpegTag(resource).value() + ".exe";

  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const std::string cache = dir.path() + "\\缓存 目录";
    const std::wstring goName = L"Local\\brisquel-install-go-" +
                                std::to_wstring(::GetCurrentProcessId()) + L"-" +
                                std::to_wstring(round);
    const windows_testing::UniqueHandle go(::CreateEventW(nullptr, TRUE, FALSE, goName.c_str()));
    ASSERT_NE(go.get(), nullptr);

    // Leaving the round on any path kills both instances and joins their
    // threads (before the event and the folder go).
    std::string ready[2];
    std::optional<windows_testing::ChildRun> instances[2];
    for (int i = 0; i < 2; ++i) {
      ready[i] = dir.path() + "\\ready-" + std::to_string(i);
      instances[i].emplace([&child, &cache, &goName, marker = ready[i]](const base::Context& ctx) {
        return base::RunProcess(ctx,
                                {child, {"install", cache, marker, base::win::Narrow(goName)}});
      });
    }
    // Both wait for the same signal before either touches the folder.
    bool gotReady[2];
    for (int i = 0; i < 2; ++i) {
      gotReady[i] = windows_testing::AwaitMarker(ready[i], instances[i]->Ended()).has_value();
    }
    ::SetEvent(go.get());
    for (int i = 0; i < 2; ++i) {
      EXPECT_TRUE(gotReady[i]) << "instance " << i << " never said it was ready; "
                               << windows_testing::DescribeRun(instances[i]->Wait());
    }
    ASSERT_TRUE(gotReady[0] && gotReady[1]);

    const std::string bin = cache + "\\morvalen\\bin";
    for (std::optional<windows_testing::ChildRun>& in : instances) {
      const base::Result<base::ProcessResult>& result = in->Wait();
      ASSERT_TRUE(result) << result.error().Text();
      EXPECT_EQ(result->exitCode, 0) << result->stderrText;
      EXPECT_EQ(result->stderrText, bin + "\\" + exeName);
    }
    EXPECT_EQ(Names(bin), std::vector<std::string>{exeName});
    const std::string onDisk = ReadFile(bin + "\\" + exeName);
    ASSERT_EQ(onDisk.size(), resource.size());
    EXPECT_TRUE(std::memcmp(onDisk.data(), resource.data(), onDisk.size()) == 0);
  }
}

// Temporary files of writes that never finished go once they are more than
// an hour old, also when the executable is installed already; a fresh one,
// which another instance may be writing, stays.
TEST(WindowsInstallFFmpeg, StaleTemporaryFilesAreRemovedFreshOnesKept) {
  const std::string content = "pretend ffmpeg";
  const std::string exe = "ffmpeg-" + extract::ffmpegTag(Bytes(content)).value() + ".exe";
  TempDir dir;
  ASSERT_TRUE(extract::installFFmpeg(Bytes(content), dir.path()));
  const std::string bin = dir.path() + "\\morvalen\\bin";
  const std::string stale = exe + ".4242-1.tmp";
  const std::string fresh = exe + ".5151-1.tmp";
  const auto now = fs::file_time_type::clock::now();
  WriteFile(bin + "\\" + stale, std::string(4096, 'x'));
  fs::last_write_time(base::ToPath(bin + "\\" + stale), now - std::chrono::minutes(61));
  WriteFile(bin + "\\" + fresh, std::string(4096, 'x'));
  fs::last_write_time(base::ToPath(bin + "\\" + fresh), now - std::chrono::minutes(59));

  ASSERT_TRUE(extract::installFFmpeg(Bytes(content), dir.path()));
  std::vector<std::string> names = Names(bin);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{exe, fresh}));
}

TEST(WindowsInstallFFmpeg, FailuresNameTheirStep) {
  const std::string content = "pretend ffmpeg";
  const std::string exe = "ffmpeg-" + extract::ffmpegTag(Bytes(content)).value() + ".exe";
  struct Case {
    const char* name;
    // Puts something in the way inside the cache folder.
    void (*block)(const std::string& cache, const std::string& exe);
    const char* prefix;
  } cases[] = {
      {"file where the folder should be",
       [](const std::string& c, const std::string&) { WriteFile(c + "\\morvalen", "x"); },
       "ffmpeg unavailable: mkdir: "},
      {"folder where the temporary file should be",
       [](const std::string& c, const std::string& e) {
         fs::create_directories(
             base::ToPath(extract::installTempPath(c + "\\morvalen\\bin\\" + e)));
       },
       "ffmpeg unavailable: write: "},
      {"folder where the executable should be",
       [](const std::string& c, const std::string& e) {
         fs::create_directories(base::ToPath(c + "\\morvalen\\bin\\" + e + "\\inside"));
       },
       "ffmpeg unavailable: rename: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.block(dir.path(), exe);
    auto installed = extract::installFFmpeg(Bytes(content), dir.path());
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().Text().rfind(c.prefix, 0), 0u) << installed.error().Text();
    // The cause's own text follows the step.
    EXPECT_GT(installed.error().Text().size(), std::strlen(c.prefix) + 1);
  }
}

}  // namespace
