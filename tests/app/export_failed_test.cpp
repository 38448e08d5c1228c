// The failure list: its bytes, which tasks it lists, and the folder it lands in.
#include "app/export_failed.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_testing.h"
#include "support/temp_env.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The local time zone for the object's life.
class ScopedTZ {
 public:
  // Keeps the old TZ so the destructor can put it back; tzset makes the C library reread the
  // variable at once.
  explicit ScopedTZ(const char* tz) {
    if (const char* old = std::getenv("TZ")) saved_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  // Puts back the earlier TZ, or unsets it if there was none, then rereads it, so later tests see
  // the zone from before construction.
  ~ScopedTZ() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  // Empty when TZ was unset at construction, which tells the destructor to unset it rather than
  // set it.
  std::optional<std::string> saved_;
};

// Only name, status and error are set. The status parameter also takes plain strings, so tests can
// pass spellings such as "Failed" that match no named status.
task::Task MakeTask(std::string name, task::Status status, std::string error = "") {
  task::Task t;
  t.VideoName = std::move(name);
  t.Status = std::move(status);
  t.Error = std::move(error);
  return t;
}

// 2024-01-02 03:04:05 UTC.
std::chrono::system_clock::time_point Moment() {
  return std::chrono::system_clock::from_time_t(1704164645);
}

// Only the three tasks whose status equals StatusFailed exactly are listed, in input order.
// "Failed" and "failed " are left out, so the match is case- and space-sensitive, and the count
// line shows 3.
TEST(FailedList, BytesOfTheListInLocalTime) {
  ScopedTZ tz("CST-8");
  const std::vector<task::Task> tasks = {
      MakeTask("假期 Clip", task::StatusFailed, "抽帧失败：视频文件已损坏"),
      MakeTask("kept out", task::StatusCanceled, "已取消"),
      MakeTask("also out", task::StatusDone),
      MakeTask("queued", task::StatusFailed, "队列已满"),
      MakeTask("waiting", task::StatusPending),
      MakeTask("running", task::StatusUploading),
      MakeTask("wrong case", "Failed", "x"),
      MakeTask("trailing space", "failed ", "x"),
      MakeTask("", task::StatusFailed, "名字为空 \"quoted\" a\\b"),
  };
  // CST-8 is eight hours east of UTC, so 03:04:05 UTC prints as 11:04:05. Names and reasons go out
  // verbatim with one tab between them: the empty name leaves the first column blank, and the
  // quotes and backslash are not escaped.
  const std::string want =
      "\xEF\xBB\xBF"
      "Brisquel - 失败任务清单\n"
      "导出时间：2024-01-02 11:04:05\n"
      "共 3 条\n"
      "\n"
      "文件名\t失败原因\n"
      "------\t------\n"
      "假期 Clip\t抽帧失败：视频文件已损坏\n"
      "queued\t队列已满\n"
      "\t名字为空 \"quoted\" a\\b\n";
  EXPECT_EQ(app::failedListText(tasks, Moment()), want);
}

// Every field of this moment is below ten, so the expected line shows that month, day, hour,
// minute and second are each zero-padded to two digits.
TEST(FailedList, TimeFieldsArePaddedToTheirWidth) {
  ScopedTZ tz("UTC0");
  // 2009-02-03 04:05:06 UTC.
  const std::string text = app::failedListText({MakeTask("a", task::StatusFailed, "m")},
                                               std::chrono::system_clock::from_time_t(1233633906));
  EXPECT_NE(text.find("\n导出时间：2009-02-03 04:05:06\n共 1 条\n"), std::string::npos) << text;
}

TEST(FailedList, NoFailedTaskWritesNothing) {
  testing_support::TempDir dir;
  // None of these lists has a task whose status is exactly StatusFailed, upper-case "FAILED"
  // included. The export must then fail with this text and create nothing in the folder.
  for (const auto& tasks : std::vector<std::vector<task::Task>>{
           {},
           {MakeTask("c", task::StatusCanceled, "已取消")},
           {MakeTask("d", task::StatusDone), MakeTask("p", task::StatusPending),
            MakeTask("f", "FAILED", "x")},
       }) {
    auto r = app::exportFailedTo(tasks, {dir.path()}, Moment());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().Text(), "当前没有失败任务");
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
}

// Where the file goes, given folders that take it or not. CI runs as root,
// which ignores permission bits, so a folder that cannot take the file is a
// path whose folder is a regular file, or one that does not exist.
TEST(FailedList, TheFirstFolderThatTakesTheFileWins) {
  app_testing::UserDirs dirs;
  const std::string home = dirs.home();
  const std::string desktop = home + "/Desktop";
  const std::string program = dirs.tmp() + "/program";
  // A regular file sits at this path, so any write to program/失败.txt beneath it fails.
  WriteFile(program, "a regular file where the program's folder should be");
  const std::string missing = dirs.tmp() + "/no such folder";
  const std::string blockedName = dirs.tmp() + "/blocked";
  fs::create_directories(blockedName + "/失败.txt");  // a folder where the file should be

  // Each case lists candidate folders in order and expects the first one that can hold the file.
  // An empty entry, a missing folder, a path that is a file, or a name taken by a folder passes on
  // to the next candidate.
  struct Case {
    const char* name;
    bool makeDesktop;
    std::vector<std::string> dirs;
    std::string want;  // the folder, or "" for no folder at all
  } cases[] = {
      {"writable first folder", true, {dirs.config(), desktop, home}, dirs.config()},
      {"empty entry skipped", true, {"", dirs.cache()}, dirs.cache()},
      {"unwritable program folder, desktop there", true, {program, desktop, home}, desktop},
      {"unwritable program folder, no desktop", false, {program, desktop, home}, home},
      {"file name taken by a folder", true, {blockedName, missing, home}, home},
      {"nothing takes it", false, {program, missing, desktop, ""}, ""},
      {"no candidate", false, {}, ""},
  };
  ScopedTZ tz("UTC0");
  const std::vector<task::Task> tasks = {MakeTask("v", task::StatusFailed, "m")};
  const std::string text = app::failedListText(tasks, Moment());
  for (const Case& c : cases) {
    // Clears the file and the desktop left by the previous case, so each case starts with no list
    // anywhere and a desktop only if it asks for one.
    for (const std::string& d : {dirs.config(), dirs.cache(), home}) fs::remove(d + "/失败.txt");
    fs::remove_all(desktop);
    if (c.makeDesktop) fs::create_directories(desktop);

    auto r = app::exportFailedTo(tasks, c.dirs, Moment());
    // When no folder takes the file, the error text is fixed and no file is left in any folder the
    // cases could have used.
    if (c.want.empty()) {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().Text(), "写入失败：检查文件权限") << c.name;
      for (const std::string& d : {dirs.config(), dirs.cache(), home}) {
        EXPECT_FALSE(fs::exists(d + "/失败.txt")) << c.name;
      }
      continue;
    }
    ASSERT_TRUE(r) << c.name << ": " << r.error().Text();
    EXPECT_EQ(*r, c.want + "/失败.txt") << c.name;
    EXPECT_EQ(ReadFile(*r), text) << c.name;
    struct stat st {};
    ASSERT_EQ(::stat(r->c_str(), &st), 0);
    // The permission bits must be exactly 0600: read and write for the owner, nothing for anyone
    // else.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << c.name;
  }
}

TEST(FailedList, ASecondExportReplacesTheFirst) {
  testing_support::TempDir dir;
  ScopedTZ tz("UTC0");
  const std::vector<task::Task> first = {
      MakeTask("a", task::StatusFailed, "一个很长很长的失败原因"),
      MakeTask("b", task::StatusFailed, "m"), MakeTask("c", task::StatusFailed, "m")};
  const std::vector<task::Task> second = {MakeTask("b", task::StatusFailed, "m")};
  ASSERT_TRUE(app::exportFailedTo(first, {dir.path()}, Moment()));
  // 61 seconds after 03:04:05 is 03:05:06, so the stamp in the result shows the file comes from
  // the second export.
  auto r = app::exportFailedTo(second, {dir.path()}, Moment() + std::chrono::seconds(61));
  ASSERT_TRUE(r);
  // The first list is longer, so comparing the whole file proves the second export replaces it
  // instead of overwriting only its start.
  EXPECT_EQ(ReadFile(*r),
            "\xEF\xBB\xBF"
            "Brisquel - 失败任务清单\n导出时间：2024-01-02 03:05:06\n共 1 条\n\n"
            "文件名\t失败原因\n------\t------\nb\tm\n");
}

// The order is checked: the running binary's folder read from /proc/self/exe, then Desktop under
// HOME, HOME itself, and the working folder.
TEST(FailedList, CandidatesAreTheProgramDesktopHomeAndWorkingFolders) {
  app_testing::UserDirs dirs;
  const std::vector<std::string> got = app::candidateExportDirs();
  const std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string();
  const std::vector<std::string> want = {exeDir, dirs.home() + "/Desktop", dirs.home(),
                                         fs::current_path().string()};
  EXPECT_EQ(got, want);
}

// With HOME unset, both the Desktop entry and the home entry drop out, and the other two keep
// their order.
TEST(FailedList, WithoutAHomeFolderItsTwoEntriesAreLeftOut) {
  app_testing::UserDirs dirs;
  ::unsetenv("HOME");
  const std::vector<std::string> got = app::candidateExportDirs();
  const std::string exeDir = fs::read_symlink("/proc/self/exe").parent_path().string();
  EXPECT_EQ(got, (std::vector<std::string>{exeDir, fs::current_path().string()}));
}

// The facade lists what the manager holds: a video that fails for real.
TEST(FailedList, TheAppExportsItsFailedTasks) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(app_testing::DeadStsURL(), app_testing::FakePicker(base::Canceled()));
  // The first folder does not exist, so the export falls through to home, which is where the
  // result is expected.
  app::AppTestPeer::SetExportDirs(*a, {dirs.tmp() + "/no such folder", dirs.home()});

  auto none = a->ExportFailed();
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().Text(), "当前没有失败任务");

  const std::string broken = dirs.tmp() + "/坏的 video.mp4";
  // 4096 bytes of 'x' under a video extension are taken by the drop, and the wait below expects
  // the real pipeline to end the task as failed with an error.
  WriteFile(broken, std::string(4096, 'x'));
  a->HandleDroppedPaths({broken});
  ASSERT_TRUE(app_testing::PumpUntil([&] {
    auto tasks = app_testing::Tasks(*a);
    return tasks.size() == 1 && tasks[0].Status == task::StatusFailed;
  }));
  const task::Task failed = app_testing::Tasks(*a)[0];
  ASSERT_FALSE(failed.Error.empty());

  auto r = a->ExportFailed();
  ASSERT_TRUE(r) << r.error().Text();
  EXPECT_EQ(*r, dirs.home() + "/失败.txt");
  const std::string text = ReadFile(*r);
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF"
                       "Brisquel - 失败任务清单\n",
                       0),
            0u);
  // The timestamp depends on the clock, so only the lines after it are compared. The name loses
  // its extension, and the reason is the task's own error text.
  const std::string tail =
      "共 1 条\n\n文件名\t失败原因\n------\t------\n坏的 video\t" + failed.Error + "\n";
  // Guards the substr below, whose start position would wrap around if the text were shorter than
  // the tail.
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  a->shutdown();
}

}  // namespace
