#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "base/result.h"
#include "task/types.h"

namespace app {

// The name of the failure list in every candidate folder.
inline constexpr const char* kFailedListName = "失败.txt";

// Where the failure list may go, in order of preference: the executable's
// folder, the desktop and the home folder, then the working folder. A folder
// that cannot be looked up is left out; nothing is checked on disk.
std::vector<std::string> candidateExportDirs();

// The bytes of the failure list for the tasks whose status is exactly
// "failed", with the export time shown in local time.
std::string failedListText(const std::vector<task::Task>& tasks,
                           std::chrono::system_clock::time_point now);

// Writes the failure list of tasks into the first of dirs that accepts it and
// returns the file's path. Errors: "当前没有失败任务" when no task failed
// (nothing is written), "写入失败：检查文件权限" when no folder took the file.
base::Result<std::string> exportFailedTo(const std::vector<task::Task>& tasks,
                                         const std::vector<std::string>& dirs,
                                         std::chrono::system_clock::time_point now);

}  // namespace app
