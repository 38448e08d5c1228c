/*
 * Checks the path helpers a task relies on: which paths count as video by their final extension,
 * how the bare file name is cut out of Windows, UNC and POSIX paths, and that new task identifiers
 * are distinct lower-case v4 UUIDs.
 */
#include "task/video_paths.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "task/task_id.h"
#include "task_fakes.h"

namespace task {
namespace {

TEST(LooksLikeVideo, AcceptsTheTwelveExtensionsInAnyCase) {
  // The list mixes both separators, drive letters, a UNC share, a name that is only an extension,
  // and upper and mixed case, so the match must look only at the text after the last dot of the
  // last path part, ignoring case.
  for (const char* path : {"a.mp4", "a.mov", "a.m4v", "a.webm", "a.mkv", "a.avi", "a.flv", "a.ts",
                           "a.mpeg", "a.mpg", "a.wmv", "a.asf", "C:\\Videos\\Clip01.MP4",
                           "/x/y.Mkv", "d:/clips/a.b.mp4", ".mp4", "\\\\server\\share\\film.WMV"}) {
    EXPECT_TRUE(looksLikeVideo(path)) << path;
  }
}

TEST(LooksLikeVideo, RefusesEverythingElse) {
  for (const char* path :
       {"a.m2ts", "a.3gp", "a.txt", "", "mp4", "a.mp4.txt", "a.mp4 ", "a.", "/videos.mp4/clip",
        "C:\\videos.mkv\\clip", "/videos/clip.mp4/", "C:\\clip.mp4\\", "a.mp44", "a.tsx"}) {
    EXPECT_FALSE(looksLikeVideo(path)) << path;
  }
}

TEST(NameWithoutExt, CutsFolderVolumeAndLastExtension) {
  struct Case {
    const char* path;
    const char* want;
  };
  for (const Case& c : {
           // A trailing separator is dropped before the name is taken, and a drive prefix with no
           // separator is cut. Only the last dot's extension goes, so a.b.mp4 keeps a.b and .mp4
           // leaves nothing, and a dot in a folder name does not count.
           Case{"C:\\Videos\\Clip01.MP4", "Clip01"},
           Case{"D:/clips/a.b.mp4", "a.b"},
           Case{"/home/u/.mp4", ""},
           Case{"/home/u/noext", "noext"},
           Case{"/home/u/ends.", "ends"},
           Case{"clip.mp4", "clip"},
           Case{"C:clip.mp4", "clip"},
           Case{"\\\\server\\share\\dir\\会议.mkv", "会议"},
           Case{"//server/share/x.mp4", "x"},
           Case{"mixed/sep\\both.avi", "both"},
           Case{"/videos/clip.mp4/", "clip"},
           Case{"dir.d\\file", "file"},
       }) {
    EXPECT_EQ(nameWithoutExt(c.path), c.want) << c.path;
  }
}

TEST(NewTaskID, GivesDistinctLowerCaseV4UUIDs) {
  std::set<std::string> seen;
  // A thousand draws go into a set, so any repeat shows up as a size below 1000.
  for (int i = 0; i < 1000; ++i) {
    std::string id = newTaskID();
    ASSERT_TRUE(task_testing::IsV4UUID(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

}  // namespace
}  // namespace task
