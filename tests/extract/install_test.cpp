// Installing the embedded FFmpeg into the per-user cache folder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstring>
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
  // No temporary file of any name stays.
  EXPECT_EQ(Names(cache.path() + "/morvalen/bin"),
            std::vector<std::string>{fs::path(*again).filename().string()});
}

TEST(InstallFFmpeg, LeftoverTemporaryFileIsRewritten) {
  TempDir cache;
  const std::string bin = cache.path() + "/morvalen/bin";
  const std::string exe = bin + "/ffmpeg-" + extract::ffmpegTag(Bytes(kContent)).value();
  // Left by a process that had this one's id before it and died writing.
  const std::string tmp = extract::installTempPath(exe);
  WriteFile(tmp, std::string(10000, 'x'));
  ::chmod(tmp.c_str(), 0600);

  auto installed = extract::installFFmpeg(Bytes(kContent), cache.path());
  ASSERT_TRUE(installed);
  EXPECT_EQ(ReadFile(exe), kContent);
  EXPECT_EQ(Mode(exe), 0700u);
  EXPECT_EQ(Names(bin), std::vector<std::string>{fs::path(exe).filename().string()});
}

TEST(InstallFFmpeg, TemporaryNameIsTheProcessAndThreadOwn) {
  const std::string exe = "/cache/morvalen/bin/ffmpeg-0123abcd";
  const std::string here = extract::installTempPath(exe);
  EXPECT_EQ(here, extract::installTempPath(exe));
  const std::string prefix = exe + "." + std::to_string(::getpid()) + "-";
  EXPECT_EQ(here.rfind(prefix, 0), 0u) << here;
  EXPECT_EQ(here.substr(here.size() - 4), ".tmp") << here;

  std::string there;
  std::thread([&] { there = extract::installTempPath(exe); }).join();
  EXPECT_EQ(there.rfind(prefix, 0), 0u) << there;
  EXPECT_NE(there, here);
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
         fs::create_directories(extract::installTempPath(r + "/morvalen/bin/ffmpeg-" + tag));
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
      // A failed step takes away the temporary file it made; a folder in its
      // way was not made by it and stays.
      const std::string tag = extract::ffmpegTag(Bytes(kContent)).value();
      const std::string tmp = extract::installTempPath(root.path() + "/morvalen/bin/ffmpeg-" + tag);
      EXPECT_EQ(fs::exists(tmp), c.tmpLeft);
    }
  }
}

// A write cut short by the file-size limit, as on a full disk: the error
// tells the write step and its cause, and the partial copy is gone. Run in a
// child process so that the limit binds nothing else.
TEST(InstallFFmpeg, FailedWriteLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string cache = dir.path() + "/cache";
  const std::string report = dir.path() + "/report";
  const std::string content(256 * 1024, 'f');
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {64 * 1024, 64 * 1024};
    base::Result<std::string> installed = base::Error("not run");
    if (::setrlimit(RLIMIT_FSIZE, &limit) == 0)
      installed = extract::installFFmpeg(Bytes(content), cache);
    const std::string why = installed ? "installed " + *installed : installed.error().Text();
    // The report is short: well under the limit.
    const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    (void)!::write(out, why.data(), why.size());
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string why = ReadFile(report);
  EXPECT_EQ(why.rfind("ffmpeg unavailable: write: ", 0), 0u) << why;
  EXPECT_NE(why.find(std::strerror(EFBIG)), std::string::npos) << why;
  EXPECT_EQ(Names(cache + "/morvalen/bin"), std::vector<std::string>{});
}

// Leftovers of writes that never finished (a process that died writing, an
// older build that failed) go once they are more than an hour old, whether
// the executable is in place already or about to be installed; what another
// instance may be writing now, and what is not such a leftover, stays.
TEST(InstallFFmpeg, StaleTemporaryFilesAreRemovedFreshOnesKept) {
  const std::string exeName = "ffmpeg-" + extract::ffmpegTag(Bytes(kContent)).value();
  const auto now = fs::file_time_type::clock::now();
  const auto stale = now - std::chrono::minutes(61);
  const auto fresh = now - std::chrono::minutes(59);
  struct Leftover {
    std::string name;
    fs::file_time_type changed;
    bool folder;
    bool removed;
  };
  const std::vector<Leftover> leftovers = {
      {exeName + ".4242-139872.tmp", stale, false, true},
      {exeName + ".17-1.tmp", now - std::chrono::hours(24 * 30), false, true},
      {exeName + ".tmp", stale, false, true},  // the name older builds shared
      {exeName + ".5151-139872.tmp", fresh, false, false},
      {exeName + ".6262-1.tmp", now + std::chrono::minutes(5), false, false},
      {exeName + ".7373-1.tmp", stale, true, false},
      {"ffmpeg-0badcafe.4242-1.tmp", stale, false, false},
      {exeName + ".4242-1.part", stale, false, false},
      {exeName + "x.4242-1.tmp", stale, false, false},
  };
  for (const bool installedBefore : {true, false}) {
    SCOPED_TRACE(installedBefore ? "beside an installed executable" : "before the first install");
    TempDir cache;
    const std::string bin = cache.path() + "/morvalen/bin";
    if (installedBefore) {
      ASSERT_TRUE(extract::installFFmpeg(Bytes(kContent), cache.path()));
    } else {
      fs::create_directories(bin);
    }
    for (const Leftover& l : leftovers) {
      if (l.folder) {
        fs::create_directory(bin + "/" + l.name);
      } else {
        WriteFile(bin + "/" + l.name, std::string(4096, 'x'));
      }
      fs::last_write_time(bin + "/" + l.name, l.changed);
    }

    auto installed = extract::installFFmpeg(Bytes(kContent), cache.path());
    ASSERT_TRUE(installed) << installed.error().Text();
    EXPECT_EQ(ReadFile(*installed), kContent);
    std::vector<std::string> expected = {exeName};
    for (const Leftover& l : leftovers) {
      if (!l.removed) expected.push_back(l.name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Names(bin), expected);
  }
}

// A stand-in for the FFmpeg executable, of FFmpeg's order of size, that runs
// only when it is whole: it prints "whole" and exits 0 when its own length is
// the full length, and fails otherwise.
std::string WholeOrFailingScript() {
  constexpr std::size_t kSize = 1 << 20;
  std::string script =
      "#!/bin/sh\n"
      "[ \"$(wc -c < \"$0\")\" -eq " +
      std::to_string(kSize) +
      " ] || { echo cut short; exit 3; }\n"
      "echo whole\n"
      "exit 0\n";
  while (script.size() < kSize) {
    script += std::string(std::min<std::size_t>(79, kSize - script.size() - 1), '#') + "\n";
  }
  return script;
}

// One instance of the program in a forked child: waits until the go pipe
// reaches its end, installs the executable into cacheDir as its first
// extraction would, then runs what it got with its output going to the
// report file. What went wrong before it ran is written there too.
[[noreturn]] void InstallAndRunAsAnInstance(int goReadEnd, std::span<const std::byte> resource,
                                            const std::string& cacheDir,
                                            const std::string& report) {
  char ignored;
  while (::read(goReadEnd, &ignored, 1) > 0) {
  }
  const int out = ::open(report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  base::Result<std::string> installed = extract::installFFmpeg(resource, cacheDir);
  std::string why;
  if (installed) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
    const char* argv[] = {installed->c_str(), nullptr};
    ::execv(installed->c_str(), const_cast<char* const*>(argv));
    why = "run " + *installed + ": " + std::strerror(errno);
  } else {
    why = installed.error().Text();
  }
  (void)!::write(out, why.data(), why.size());
  ::_exit(125);
}

// Several instances of the program start their first extraction at the same
// moment on one empty cache folder, each in a process of its own: every one
// runs the FFmpeg it got, and the folder ends with the one whole executable.
// A clash needs the instances to meet at the wrong instant, hence the rounds,
// each on a folder of its own.
TEST(InstallFFmpeg, SeveralProcessesInstallingAtOnceEachRunWhatTheyGot) {
  constexpr int kInstances = 6;
  constexpr int kRounds = 50;
  const std::string script = WholeOrFailingScript();
  const std::span<const std::byte> resource = Bytes(script);
  const std::string exeName = "ffmpeg-" + extract::ffmpegTag(resource).value();

  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    TempDir dir;
    const std::string cache = dir.path() + "/cache";
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    std::vector<pid_t> instances;
    for (int i = 0; i < kInstances; ++i) {
      const std::string report = dir.path() + "/report-" + std::to_string(i);
      const pid_t pid = ::fork();
      if (pid == 0) {
        ::close(go[1]);
        InstallAndRunAsAnInstance(go[0], resource, cache, report);
      }
      if (pid > 0) instances.push_back(pid);
    }
    // Every instance waits on the pipe; closing it lets them all go at once.
    ::close(go[0]);
    ::close(go[1]);
    ASSERT_EQ(instances.size(), static_cast<std::size_t>(kInstances));
    for (int i = 0; i < kInstances; ++i) {
      int status = 0;
      ASSERT_EQ(::waitpid(instances[i], &status, 0), instances[i]);
      const std::string report = ReadFile(dir.path() + "/report-" + std::to_string(i));
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "instance " << i << " ended with status " << status << ": " << report;
      EXPECT_EQ(report, "whole\n") << "instance " << i;
    }
    EXPECT_EQ(Names(cache + "/morvalen/bin"), std::vector<std::string>{exeName});
    const std::string onDisk = ReadFile(cache + "/morvalen/bin/" + exeName);
    ASSERT_EQ(onDisk.size(), resource.size());
    EXPECT_TRUE(std::memcmp(onDisk.data(), resource.data(), onDisk.size()) == 0);
    if (HasFailure()) break;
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
  // One thread wrote its own temporary file and moved it into place.
  const std::vector<std::string> events = watcher.Events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].rfind("created " + name + ".", 0), 0u) << events[0];
  EXPECT_EQ(events[0].substr(events[0].size() - 4), ".tmp") << events[0];
  EXPECT_EQ(events[1], "moved " + name);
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
