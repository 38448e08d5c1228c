#pragma once

#include <QWidget>
#include <functional>
#include <string>

#include "app/app.h"
#include "ui/main_ui.h"

namespace app {

// What the program's start-up may be given besides its built-in values. The
// program itself always starts with the defaults; tests steer a whole run
// through the other fields.
struct startOptions {
  // The credentials-service address; empty for the compiled-in one.
  std::string stsURL;
  // The file dialog; empty for the platform's own.
  FilePicker picker;
  // Runs on the GUI thread once the window is shown and the event loop runs.
  std::function<void(QWidget& window, ui::MainUI& content, App& app)> started;
};

// The whole program: start-up chores, the application, the window and its
// event loop, then the stop of the task pipeline. Returns the exit code.
// The command line is not read: the toolkit sees only the program's name,
// so its own options have no effect.
int runProgram(int& argc, char** argv, const startOptions& options);

}  // namespace app
