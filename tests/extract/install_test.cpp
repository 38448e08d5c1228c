// Installing the embedded FFmpeg into the per-user cache folder.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/paths.h"
#include "base/process.h"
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

// The tag computed by an independent tool.
std::string Sha256Prefix(const std::string& file) {
  auto r = base::RunProcess(base::Context::Background(),
                            {"/bin/sh", {"-c", "sha256sum \"$1\" >&2", "sh", file}});
  EXPECT_TRUE(r);
  return r ? r->stderrText.substr(0, 8) : "";
}

unsigned Mode(const std::string& path) {
  struct stat st {};
  ::stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
  std::sort(out.begin(), out.end());
  return out;
}

const std::string kContent = "#!/bin/sh\necho pretend ffmpeg\n";

TEST(InstallFFmpeg, FirstRunCreatesTheFolderAndTheFile) {
  TempDir cache;
  auto installed = extract::installFFmpeg(Bytes(kContent), cache.path() + "/deep/cache");
  ASSERT_TRUE(installed) << installed.error().Text();

  const std::string bin = cache.path() + "/deep/cache/morvalen/bin";
  EXPECT_EQ(*installed, bin + "/ffmpeg-" + extract::ffmpegTag(Bytes(kContent)).value());
  EXPECT_EQ(Names(bin), std::vector<std::string>{fs::path(*installed).filename().string()});
  EXPECT_EQ(ReadFile(*installed), kContent);
  EXPECT_EQ(extract::ffmpegTag(Bytes(kContent)).value(), Sha256Prefix(*installed));
  EXPECT_EQ(Mode(*installed), 0700u);
  EXPECT_EQ(Mode(bin), 0700u);
  EXPECT_EQ(Mode(cache.path() + "/deep/cache/morvalen"), 0700u);
  EXPECT_EQ(::access(installed->c_str(), X_OK), 0);
}

TEST(InstallFFmpeg, TagIsTheDigestPrefix) {
  // SHA-256 of "abc" is ba7816bf...
  EXPECT_EQ(extract::ffmpegTag(Bytes("abc")).value(), "ba7816bf");
  EXPECT_EQ(extract::ffmpegTag(Bytes("")).value(), "e3b0c442");
}

TEST(InstallFFmpeg, FileOfTheRightSizeIsReusedUnread) {
  TempDir cache;
  auto first = extract::installFFmpeg(Bytes(kContent), cache.path());
  ASSERT_TRUE(first);
  // Same size, other content, an old time stamp: taken as installed, untouched.
  std::string other(kContent.size(), 'z');
  WriteFile(*first, other);
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(*first, old);

  auto second = extract::installFFmpeg(Bytes(kContent), cache.path());
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  EXPECT_EQ(ReadFile(*second), other);
  EXPECT_EQ(fs::last_write_time(*second), old);
}

TEST(InstallFFmpeg, FileOfAnotherSizeIsReplaced) {
  TempDir cache;
  auto first = extract::installFFmpeg(Bytes(kContent), cache.path());
  ASSERT_TRUE(first);
  WriteFile(*first, kContent.substr(0, 5));  // cut short by a crash
  ::chmod(first->c_str(), 0600);

  auto again = extract::installFFmpeg(Bytes(kContent), cache.path());
  ASSERT_TRUE(again);
  EXPECT_EQ(ReadFile(*again), kContent);
  EXPECT_EQ(Mode(*again), 0700u);
  EXPECT_FALSE(fs::exists(*again + ".tmp"));
}

TEST(InstallFFmpeg, LeftoverTemporaryFileIsRewritten) {
  TempDir cache;
  const std::string bin = cache.path() + "/morvalen/bin";
  const std::string exe = bin + "/ffmpeg-" + extract::ffmpegTag(Bytes(kContent)).value();
  WriteFile(exe + ".tmp", std::string(10000, 'x'));
  ::chmod((exe + ".tmp").c_str(), 0600);

  auto installed = extract::installFFmpeg(Bytes(kContent), cache.path());
  ASSERT_TRUE(installed);
  EXPECT_EQ(ReadFile(exe), kContent);
  EXPECT_EQ(Mode(exe), 0700u);
  EXPECT_FALSE(fs::exists(exe + ".tmp"));
}

TEST(InstallFFmpeg, OtherTagsAreLeftAlone) {
  TempDir cache;
  ASSERT_TRUE(extract::installFFmpeg(Bytes("old build"), cache.path()));
  ASSERT_TRUE(extract::installFFmpeg(Bytes(kContent), cache.path()));
  EXPECT_EQ(Names(cache.path() + "/morvalen/bin").size(), 2u);
}

TEST(InstallFFmpeg, FailuresNameTheirStep) {
  struct Case {
    const char* name;
    std::string content;
    // Prepares the cache folder and returns the lookup's result.
    base::Result<std::string> (*cache)(const std::string& root);
    const char* prefix;
    bool tmpLeft;
  } cases[] = {
      {"empty resource", "", [](const std::string& r) -> base::Result<std::string> { return r; },
       "ffmpeg unavailable: empty embedded binary", false},
      {"cache folder unknown", kContent,
       [](const std::string&) -> base::Result<std::string> {
         return base::Error("neither $XDG_CACHE_HOME nor $HOME are defined");
       },
       "ffmpeg unavailable: cache dir: neither $XDG_CACHE_HOME nor $HOME are defined", false},
      {"file where the folder should be", kContent,
       [](const std::string& r) -> base::Result<std::string> {
         WriteFile(r + "/morvalen", "not a folder");
         return r;
       },
       "ffmpeg unavailable: mkdir: ", false},
      {"temporary file cannot be written", kContent,
       [](const std::string& r) -> base::Result<std::string> {
         const std::string tag = extract::ffmpegTag(Bytes(kContent)).value();
         fs::create_directories(r + "/morvalen/bin/ffmpeg-" + tag + ".tmp");
         return r;
       },
       "ffmpeg unavailable: write: ", true},
      {"target is a folder", kContent,
       [](const std::string& r) -> base::Result<std::string> {
         const std::string tag = extract::ffmpegTag(Bytes(kContent)).value();
         fs::create_directories(r + "/morvalen/bin/ffmpeg-" + tag + "/inside");
         return r;
       },
       "ffmpeg unavailable: rename: ", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir root;
    base::Result<std::string> cacheDir = c.cache(root.path());
    auto installed = extract::installFFmpeg(Bytes(c.content), cacheDir);
    ASSERT_FALSE(installed);
    EXPECT_EQ(installed.error().Text().rfind(c.prefix, 0), 0u) << installed.error().Text();
    if (cacheDir) {
      // A failed rename takes its temporary file away; a failed write leaves
      // whatever it made (here the folder in its way).
      const std::string tag = extract::ffmpegTag(Bytes(kContent)).value();
      EXPECT_EQ(fs::exists(root.path() + "/morvalen/bin/ffmpeg-" + tag + ".tmp"), c.tmpLeft);
    }
  }
}

// Counts the files moved into place in a folder while it is watched.
class MoveWatcher {
 public:
  explicit MoveWatcher(const std::string& dir) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wd_ = ::inotify_add_watch(fd_, dir.c_str(), IN_MOVED_TO | IN_CREATE);
  }
  ~MoveWatcher() { ::close(fd_); }
  bool ok() const { return fd_ >= 0 && wd_ >= 0; }
  std::vector<std::string> Events() {
    std::vector<std::string> out;
    alignas(inotify_event) char buf[8192];
    for (;;) {
      ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) break;
      for (char* p = buf; p < buf + n;) {
        auto* ev = reinterpret_cast<inotify_event*>(p);
        out.push_back(std::string((ev->mask & IN_MOVED_TO) ? "moved " : "created ") + ev->name);
        p += sizeof(inotify_event) + ev->len;
      }
    }
    return out;
  }

 private:
  int fd_ = -1;
  int wd_ = -1;
};

// The process-wide installation: the one test in this binary that calls
// resolveFFmpegPath, so it starts from nothing.
TEST(ResolveFFmpegPath, InstallsOnceForConcurrentExtractionsAndRuns) {
  auto cacheDir = base::UserCacheDir();
  ASSERT_TRUE(cacheDir);
  const std::string bin = *cacheDir + "/morvalen/bin";

  // A missing video is found out before anything is installed.
  auto early = extract::newFFmpegExtractor();
  base::Status missing = early->Extract(base::Context::Background(), "id", *cacheDir + "/frames",
                                        {*cacheDir + "/none.mp4", 0, 0, 0}, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(fs::exists(*cacheDir + "/morvalen"));

  ASSERT_EQ(base::MakeDirs(bin, 0700).ok(), true);
  MoveWatcher watcher(bin);
  ASSERT_TRUE(watcher.ok());

  auto a = extract::newFFmpegExtractor();
  auto b = extract::newFFmpegExtractor();
  base::Result<std::string> pathA = base::Error("unset"), pathB = base::Error("unset");
  std::thread ta([&] { pathA = a->path(); });
  std::thread tb([&] { pathB = b->path(); });
  ta.join();
  tb.join();
  ASSERT_TRUE(pathA) << pathA.error().Text();
  ASSERT_TRUE(pathB) << pathB.error().Text();
  EXPECT_EQ(*pathA, *pathB);

  const std::string name = fs::path(*pathA).filename().string();
  EXPECT_EQ(name.size(), std::string("ffmpeg-").size() + 8);
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef", 7), std::string::npos);
  EXPECT_EQ(watcher.Events(),
            (std::vector<std::string>{"created " + name + ".tmp", "moved " + name}));
  EXPECT_EQ(Names(bin), std::vector<std::string>{name});
  EXPECT_EQ(fs::file_size(*pathA), extract::ffmpegResource().size());

  // Later calls answer from memory: nothing on disk is touched again.
  fs::remove(*pathA);
  EXPECT_EQ(a->path().value(), *pathA);
  EXPECT_EQ(extract::resolveFFmpegPath().value(), *pathA);
  EXPECT_TRUE(watcher.Events().empty());
}

TEST(EmbeddedFFmpeg, IsARunnableFFmpeg) {
  TempDir cache;
  auto installed = extract::installFFmpeg(extract::ffmpegResource(), cache.path());
  ASSERT_TRUE(installed) << installed.error().Text();
  auto r =
      base::RunProcess(base::Context::Background(), {*installed, {"-hide_banner", "-version"}});
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(r->exitCode, 0);
}

}  // namespace
