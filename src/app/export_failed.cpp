/*
 * Builds the failure list and writes it to disk. candidateExportDirs gathers the folders to try,
 * and failedListText renders the failed tasks as a tab-separated text with a header.
 * exportFailedTo checks that some task failed, renders the text once and writes it into the first
 * folder that accepts it.
 */
#include "app/export_failed.h"

#include <cstddef>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <span>
#include <system_error>

#include "base/files.h"
#include "base/local_time.h"
#include "base/paths.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace app {
namespace {

const char kNoFailedTask[] = "当前没有失败任务";
const char kNoFolderTookIt[] = "写入失败：检查文件权限";

bool isFailed(const task::Task& t) {
  return t.Status == task::StatusFailed;
}

// On Windows a return equal to the buffer size means the path was cut off, so the buffer doubles
// and the call repeats: a 300-character path returns 260, then 300 in a 520-wide buffer. Any
// failure gives an empty string, which the caller leaves out.
std::string executableDir() {
#ifdef _WIN32
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) {
      buf.resize(n);
      break;
    }
    buf.resize(buf.size() * 2);
  }
  return base::FromPath(std::filesystem::path(buf).parent_path());
#else
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return base::FromPath(exe.parent_path());
#endif
}

std::string localTimeText(std::chrono::system_clock::time_point now) {
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  // When the conversion fails, the zeroed fields print as 1900-01-00 00:00:00.
  const std::tm local = base::LocalTime(t).value_or(std::tm{});
  char buf[80];  // room for any int fields, though a real date needs 20
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return buf;
}

}  // namespace

std::vector<std::string> candidateExportDirs() {
  std::vector<std::string> dirs;
  if (std::string exe = executableDir(); !exe.empty()) dirs.push_back(exe);
  if (auto home = base::UserHomeDir(); home && !home->empty()) {
    dirs.push_back(base::FromPath(base::ToPath(*home) / "Desktop"));
    dirs.push_back(*home);
  }
  std::error_code ec;
  std::filesystem::path cwd = std::filesystem::current_path(ec);
  if (!ec) dirs.push_back(base::FromPath(cwd));
  return dirs;
}

// Two passes: the first counts failed tasks for the header, and the second adds one row per failed
// task in input order. Statuses failed, other, failed give "共 2 条" and two rows.
std::string failedListText(const std::vector<task::Task>& tasks,
                           std::chrono::system_clock::time_point now) {
  std::size_t count = 0;
  for (const auto& t : tasks) count += isFailed(t) ? 1 : 0;
  std::string text = "\xEF\xBB\xBF";
  text += "Brisquel - 失败任务清单\n";
  text += "导出时间：" + localTimeText(now) + "\n";
  text += "共 " + std::to_string(count) + " 条\n";
  text += "\n";
  text += "文件名\t失败原因\n";
  text += "------\t------\n";
  for (const auto& t : tasks) {
    if (isFailed(t)) text += t.VideoName + "\t" + t.Error + "\n";
  }
  return text;
}

base::Result<std::string> exportFailedTo(const std::vector<task::Task>& tasks,
                                         const std::vector<std::string>& dirs,
                                         std::chrono::system_clock::time_point now) {
  bool any = false;
  for (const auto& t : tasks) any = any || isFailed(t);
  // This is checked before any folder is touched, so nothing is written when no task failed.
  if (!any) return base::Error(kNoFailedTask);
  const std::string text = failedListText(tasks, now);
  const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
  for (const auto& dir : dirs) {
    // Empty entries are skipped, and a folder listed twice is simply tried again. Mode 0600
    // applies only to a new file; an existing list is overwritten in place.
    if (dir.empty()) continue;
    const std::string path = base::FromPath(base::ToPath(dir) / base::ToPath(kFailedListName));
    // A folder that does not take the file is no error of its own: the next one is tried.
    if (base::WriteWholeFile(path, bytes, 0600)) return path;
  }
  // Each folder's own write error is dropped; only this general text reaches the caller.
  return base::Error(kNoFolderTookIt);
}

}  // namespace app
