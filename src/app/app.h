#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/config.h"
#include "sts/client.h"
#include "task/manager.h"
#include "ui/bridge.h"

namespace app {

// Opens a file dialog and reports once, later, on the GUI thread: the chosen
// paths in the dialog's order, or an error; base::IsCanceled(error) when the
// user cancelled.
using FilePicker =
    std::function<void(std::function<void(base::Result<std::vector<std::string>>)> done)>;

// The one object through which the window reaches the task pipeline and the
// settings. Its operations may be called from any thread unless noted.
class App {
 public:
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  ui::Bridge& Bridge() { return *bridge_; }
  // Adds the videos among the paths; an empty list does nothing.
  void HandleDroppedPaths(const std::vector<std::string>& paths);
  // Opens the file dialog without blocking the window (GUI thread) and adds
  // the chosen videos when it closes. done gets no error for a pick or a
  // cancellation, and the dialog's other errors unchanged.
  void PickAndAddVideos(std::function<void(base::Status)> done);
  // Writes "失败.txt" to the first candidate folder that accepts it.
  base::Result<std::string> ExportFailed();
  base::Status RetryTask(const std::string& id);
  base::Status RemoveTask(const std::string& id);
  std::int64_t ClearCompleted();
  config::Data GetConfig();
  // A concurrency of 0 or less becomes 2; then the record is stored and saved.
  base::Status UpdateConfig(config::Data data);
  // Cancels every run, closes the queue and waits for the workers.
  void shutdown();

 private:
  friend std::unique_ptr<App> newApp(std::string stsURL, FilePicker picker);
  friend class AppTestPeer;
  App() = default;

  // What the bridge's list callback and a file dialog's late answer reach:
  // both may outlive the App or run before it has its manager.
  struct Live {
    std::atomic<task::Manager*> manager{nullptr};
    std::atomic<bool> stopped{false};
  };

  std::shared_ptr<config::Config> cfg_;
  std::shared_ptr<sts::Client> sts_;
  std::unique_ptr<task::Manager> manager_;
  std::shared_ptr<ui::Bridge> bridge_;
  FilePicker picker_;
  std::shared_ptr<Live> live_ = std::make_shared<Live>();
  // The folders the failure list may go to, in order.
  std::function<std::vector<std::string>()> exportDirs_;
};

// The application with the compiled-in credentials-service address and the
// platform's file dialog. Never fails.
std::unique_ptr<App> NewApp();
// The same with another credentials-service address and file dialog.
std::unique_ptr<App> newApp(std::string stsURL, FilePicker picker);

// The platform's multi-file open dialog "选择视频文件" with the filter "视频文件".
FilePicker nativeFilePicker();

}  // namespace app
