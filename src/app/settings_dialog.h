#pragma once

#include <QWidget>

#include "app/app.h"
#include "ui/main_ui.h"

namespace app {

// Opens the window-modal dialog "设置" over parent with the concurrency, the
// long edge and the JPEG quality of the current settings, and returns at once.
// "保存" writes the three typed values back (an entry that is no integer keeps
// its value; the upload settings stay as they were) through App::UpdateConfig
// and reports the outcome in a toast; "取消" changes nothing. GUI thread.
void showSettings(QWidget* parent, App& app, ui::MainUI& m);

}  // namespace app
