#include "app/run.h"

#include <QApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <cstdint>
#include <memory>
#include <string>

#include "app/drop_window.h"
#include "app/settings_dialog.h"
#include "app_core/startup_chores.h"
#include "ui/theme_install.h"

namespace app {
namespace {

// Toast texts of the user actions.
std::string pickFailedText(const base::Error& err) {
  return "选择文件失败：" + err.Text();
}
std::string exportedText(const std::string& path) {
  return "已导出到：\n" + path;
}
std::string clearedText(std::int64_t count) {
  return "已清空 " + std::to_string(count) + " 条已完成/失败任务";
}

// The six callbacks of the window content. They are made before the content
// exists, so each one reads the content slot when it runs; the slot is filled
// before the window is shown.
ui::Handlers makeHandlers(App& app, QWidget& window, ui::MainUI* const& slot) {
  ui::Handlers h;
  h.OnPick = [&app, &slot] {
    app.PickAndAddVideos([&slot](base::Status st) {
      if (!st && slot) slot->ShowToast(pickFailedText(st.error()));
    });
  };
  h.OnExportFailed = [&app, &slot] {
    auto path = app.ExportFailed();
    if (!slot) return;
    slot->ShowToast(path ? exportedText(*path) : path.error().Text());
  };
  h.OnClear = [&app, &slot] {
    const std::int64_t n = app.ClearCompleted();
    if (slot) slot->ShowToast(clearedText(n));
  };
  h.OnSettings = [&app, &window, &slot] {
    if (slot) showSettings(&window, app, *slot);
  };
  h.OnRetry = [&app, &slot](const std::string& id) {
    auto st = app.RetryTask(id);
    if (!st && slot) slot->ShowToast(st.error().Text());
  };
  h.OnRemove = [&app, &slot](const std::string& id) {
    auto st = app.RemoveTask(id);
    if (!st && slot) slot->ShowToast(st.error().Text());
  };
  return h;
}

}  // namespace

int runProgram(int& /*argc*/, char** /*argv*/, const startOptions& options) {
  setupFileLogger();
  cleanupOrphanTmp();
  std::unique_ptr<App> application =
      options.stsURL.empty() && !options.picker
          ? NewApp()
          : newApp(options.stsURL, options.picker ? options.picker : nativeFilePicker());

  // The program takes no command-line arguments, and the toolkit would read
  // options of its own from them (-reverse, -style, -platform, ...): it is
  // given the program's name alone. QApplication keeps a reference to the
  // count, so both outlive it.
  int toolkitArgc = 1;
  char toolkitName[] = "brisquel";
  char* toolkitArgv[] = {toolkitName, nullptr};
  QApplication qtApp(toolkitArgc, toolkitArgv);
  QGuiApplication::setDesktopFileName(QStringLiteral("com.morvalen.brisquel"));
  QCoreApplication::setOrganizationDomain(QStringLiteral("morvalen.com"));
  QCoreApplication::setApplicationName(QStringLiteral("Brisquel"));
  // Without the embedded font the window still works; its texts fall back
  // to the system's fonts.
  (void)ui::installTheme(qtApp);

  ui::MainUI* slot = nullptr;
  dropWindow window([&application](const std::vector<std::string>& paths) {
    application->HandleDroppedPaths(paths);
  });
  window.setWindowTitle(QStringLiteral("Brisquel"));
  window.resize(960, 640);

  std::unique_ptr<ui::MainUI> content = ui::NewMainUI(makeHandlers(*application, window, slot));
  slot = content.get();
  application->Bridge().Attach(content.get());

  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(content->Root);

  window.show();
  if (options.started) {
    QTimer::singleShot(0, &window, [&] { options.started(window, *content, *application); });
  }
  QApplication::exec();

  // Workers cancelled here still emit; their repaints go to the hidden
  // window, which stays alive until the stop has returned.
  application->shutdown();
  return 0;
}

}  // namespace app
