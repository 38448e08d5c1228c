// A run's work folder and the start-up sweep spell the "morvalen-" prefix in
// two places: a folder that a run left behind when the program was killed
// must be one that the next start recognises as stale.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "app_core/startup_chores.h"
#include "base/paths.h"
#include "support/temp_env.h"
#include "task/manager.h"
#include "task_fakes.h"

namespace task {
namespace {

namespace fs = std::filesystem;

TEST(WorkFolderSweep, StartUpSweepTakesAStaleRunFolderAndLeavesAYoungOne) {
  testing_support::ScopedUserDirs dirs;
  task_testing::LogCapture log;
  std::string workDir;
  bool keptWhileYoung = false;
  bool goneWhenStale = false;
  // The sweep runs while the run is extracting, when its folder exists just as
  // it would after the program had been killed there.
  auto extractor = std::make_shared<task_testing::FakeExtractor>(
      [&](const base::Context&, const std::string& out, const ExtractOptions&) {
        workDir = base::FromPath(base::ToPath(out).parent_path());
        const auto now = fs::file_time_type::clock::now();
        app::cleanupOrphanTmpAt(now);
        keptWhileYoung = fs::is_directory(base::ToPath(workDir));
        app::cleanupOrphanTmpAt(now + std::chrono::hours(2));
        goneWhenStale = !fs::exists(base::ToPath(workDir));
        return base::Status(base::Error("moov atom not found"));
      });
  auto m =
      ManagerTestPeer::NewWithoutWorkers(task_testing::MakeConfig(1), nullptr, nullptr, extractor);
  ASSERT_EQ(m->Add({"clip.mp4"}).size(), 1u);
  ASSERT_TRUE(ManagerTestPeer::ProcessNext(*m));

  ASSERT_FALSE(workDir.empty());
  EXPECT_EQ(base::ToPath(workDir).parent_path(), base::ToPath(dirs.tmp()));
  EXPECT_TRUE(keptWhileYoung) << workDir;
  EXPECT_TRUE(goneWhenStale) << workDir;
}

}  // namespace
}  // namespace task
