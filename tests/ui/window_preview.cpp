// Shows the window content at 960x640 with a task in every status and a
// toast, for a person to look at. With a file name as argument it draws the
// content into that PNG and exits ("-" keeps it open); otherwise it stays
// open. A second argument adds that many waiting tasks, enough to make the
// list scroll; a third asks for a window of that width (the window keeps to
// its minimum width, so 1 gives the narrowest window it allows).
#include <QApplication>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "ui/main_ui.h"
#include "ui/theme_install.h"

namespace {

task::Task sample(const char* name, const char* status, std::int64_t progress, const char* stage,
                  const char* error = "") {
  task::Task t;
  t.ID = std::string("id-") + name;
  t.VideoName = name;
  t.Status = status;
  t.Progress = progress;
  t.Stage = stage;
  t.Error = error;
  return t;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (auto status = ui::installTheme(app); !status) {
    std::fprintf(stderr, "%s\n", status.error().Text().c_str());
  }
  auto content = ui::NewMainUI({});
  QWidget window;
  window.setWindowTitle(QStringLiteral("Brisquel"));
  auto* fill = new QVBoxLayout(&window);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(content->Root);
  window.resize(960, 640);

  std::vector<task::Task> tasks{
      sample("会议录像_第一段", "pending", 0, "等待中"),
      sample("产品演示-2024", "extracting", 35, "预处理中"),
      sample("travel_vlog_day3", "zipping", 70, "打包中"),
      sample("客户访谈", "uploading", 62, "上传中 62%"),
      sample("年终总结大会完整版录像_高清_无剪辑_最终版本_v3_修订", "done", 100, "完成"),
      sample("broken_clip", "failed", 45, "上传失败",
             "上传失败：连接对象存储服务超时，请检查网络后重试（HTTP 504 Gateway Timeout）"),
      sample("已取消的视频", "canceled", 20, "已取消"),
      sample("odd", "waiting-for-network", 10, "?"),
  };
  const int more = argc > 2 ? std::atoi(argv[2]) : 0;
  for (int i = 0; i < more; ++i) {
    tasks.push_back(sample(("排队视频_" + std::to_string(i)).c_str(), "pending", 0, "等待中"));
  }
  content->SetTasks(tasks);
  if (argc > 3) window.resize(std::atoi(argv[3]), 640);
  window.show();
  content->ShowToast("已添加 3 个视频");
  content->ShowToast("导出失败：没有失败的任务");

  if (argc > 3) {
    // The minimum width reaches the window once the layouts have settled.
    QTimer::singleShot(100, &window,
                       [&window, width = std::atoi(argv[3])] { window.resize(width, 640); });
  }
  if (argc > 1 && std::string(argv[1]) != "-") {
    const QString path = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(300, &window, [&app, &window, path] {
      const bool ok = window.grab().save(path);
      app.exit(ok ? 0 : 1);
    });
  }
  return app.exec();
}
