// The task helpers with a Windows branch of their own, and file names as the
// Windows file dialog hands them over.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "task/task_id.h"
#include "task/video_paths.h"

namespace {

TEST(WindowsTaskID, UuidCreateGivesDistinctLowerCaseV4UUIDs) {
  const std::regex v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string id = task::newTaskID();
    ASSERT_TRUE(std::regex_match(id, v4)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 1000u);
}

TEST(WindowsVideoPaths, DialogPathsWithChineseNames) {
  struct Case {
    const char* path;
    bool video;
    const char* name;
  } cases[] = {
      {"C:\\Users\\李 雷\\Videos\\假期 2024.MP4", true, "假期 2024"},
      {"D:\\视频.mkv\\片段.txt", false, "片段"},
      {"\\\\nas\\共享\\会议记录.Wmv", true, "会议记录"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(task::looksLikeVideo(c.path), c.video) << c.path;
    EXPECT_EQ(task::nameWithoutExt(c.path), c.name) << c.path;
  }
}

}  // namespace
