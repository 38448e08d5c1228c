#pragma once

// What the application tests share: a way into the App's insides, the Qt
// event pump, and the texts the window shows.

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app.h"
#include "config/config.h"
#include "support/temp_env.h"
#include "task/manager.h"
#include "task/types.h"
#include "ui/main_ui.h"

namespace app {

class AppTestPeer {
 public:
  static task::Manager& Manager(App& a) { return *a.manager_; }
  static config::Config& Config(App& a) { return *a.cfg_; }
  static void SetExportDirs(App& a, std::vector<std::string> dirs) {
    a.exportDirs_ = [dirs = std::move(dirs)] { return dirs; };
  }
};

}  // namespace app

namespace app_testing {

// Fresh per-user folders for one test, except the cache folder, which stays
// the process's own: the program installs its FFmpeg there once per process
// and remembers the path, so every test of the process must find it there.
class UserDirs : public testing_support::ScopedUserDirs {
 public:
  UserDirs();
};

// Runs what is waiting in the GUI thread's event queue, deferred deletions
// included.
void Drain();

// Pumps the event loop until pred holds. The bound only turns a fault into a
// failure instead of a hang; no test depends on how long it takes.
bool PumpUntil(const std::function<bool()>& pred);

// The texts of the toast cards now shown, oldest first.
QStringList ToastTexts(const ui::MainUI& m);

// A picker that answers later on the GUI thread with the given result.
app::FilePicker FakePicker(base::Result<std::vector<std::string>> answer, int* opened = nullptr);

// An address where no credentials service listens.
std::string DeadStsURL();

// The tasks of the app, in list order.
std::vector<task::Task> Tasks(app::App& a);

// The settings file's path inside the test's user folders.
std::string ConfigPath();

}  // namespace app_testing
