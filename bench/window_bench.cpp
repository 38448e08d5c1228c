// How the window copes with a busy task list: 256 tasks, four of them
// uploading, each upload reporting its progress from its own thread as the
// manager does, every report handing the whole list to MainUI::SetTasks.
// Prints the longest time the GUI thread was busy in one go (from waking up
// to going back to wait) and the peak resident memory of the process.
//
//   window_bench [report interval in ms, default 10] [reports per upload, default 200]
#include <sys/resource.h>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ui/main_ui.h"
#include "ui/theme_install.h"

namespace {

constexpr int kTasks = 256;
constexpr int kUploads = 4;

std::vector<task::Task> startingList() {
  static const char* const kStatuses[] = {"pending",    "done",    "failed", "canceled",
                                          "extracting", "zipping", "done",   "pending"};
  std::vector<task::Task> tasks;
  for (int i = 0; i < kTasks; ++i) {
    task::Task t;
    t.ID = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
    t.VideoName = "会议录像_" + std::to_string(i);
    t.Status = i < kUploads ? "uploading" : kStatuses[i % 8];
    t.Progress = t.Status == "done" ? 100 : (i * 7) % 100;
    t.Stage = t.Status == "done" ? "完成" : "等待中";
    if (t.Status == "failed") t.Error = "上传失败：网络连接超时，请稍后重试";
    tasks.push_back(std::move(t));
  }
  return tasks;
}

// Longest stretch between the GUI thread waking up and going back to wait.
class busyMeter {
 public:
  explicit busyMeter(QAbstractEventDispatcher* d) {
    QObject::connect(d, &QAbstractEventDispatcher::awake, [this] {
      if (!busy_) {
        busy_ = true;
        clock_.start();
      }
    });
    QObject::connect(d, &QAbstractEventDispatcher::aboutToBlock, [this] {
      if (!busy_) return;
      busy_ = false;
      const qint64 ns = clock_.nsecsElapsed();
      longest_ = std::max(longest_, ns);
      ++stretches_;
    });
  }
  void reset() {
    longest_ = 0;
    stretches_ = 0;
  }
  double longestMs() const { return static_cast<double>(longest_) / 1e6; }
  long stretches() const { return stretches_; }

 private:
  bool busy_ = false;
  QElapsedTimer clock_;
  qint64 longest_ = 0;
  long stretches_ = 0;
};

// The longest handling of one event that the event loop itself delivered
// (nested deliveries count in their outer event).
class timedApplication : public QApplication {
 public:
  using QApplication::QApplication;
  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    QElapsedTimer clock;
    clock.start();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 ns = clock.nsecsElapsed();
    longest_ = std::max(longest_, ns);
    total_ += ns;
    if (event->type() == QEvent::MetaCall) {
      ++lists_;
      listTotal_ += ns;
    }
    --depth_;
    return handled;
  }
  double longestEventMs() const { return static_cast<double>(longest_) / 1e6; }
  double busyS() const { return static_cast<double>(total_) / 1e9; }
  // Mean handling time of the lists posted from the upload threads.
  double meanListMs() const {
    return lists_ == 0 ? 0 : static_cast<double>(listTotal_) / 1e6 / static_cast<double>(lists_);
  }
  void reset() { longest_ = total_ = listTotal_ = lists_ = 0; }

 private:
  int depth_ = 0;
  qint64 longest_ = 0;
  qint64 total_ = 0;
  qint64 listTotal_ = 0;
  qint64 lists_ = 0;
};

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

}  // namespace

int main(int argc, char** argv) {
  const int intervalMs = argc > 1 ? std::atoi(argv[1]) : 10;
  const int reports = argc > 2 ? std::atoi(argv[2]) : 200;

  // Qt's own dispatcher reports waking up and going to wait around every
  // pass of the loop; the GLib one does not.
  qputenv("QT_NO_GLIB", "1");
  timedApplication app(argc, argv);
  if (auto status = ui::installTheme(app); !status) {
    std::fprintf(stderr, "%s\n", status.error().Text().c_str());
    return 1;
  }
  auto content = ui::NewMainUI({});
  QWidget window;
  auto* fill = new QVBoxLayout(&window);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(content->Root);
  window.resize(960, 640);
  window.show();

  // The manager's list and the lock its events are emitted in order under.
  std::mutex mu;
  std::vector<task::Task> list = startingList();

  // One rebuild of all rows on the GUI thread, as a first paint does.
  QElapsedTimer one;
  one.start();
  content->SetTasks(list);
  const double firstMs = static_cast<double>(one.nsecsElapsed()) / 1e6;
  // Let the window be mapped and the first layout and paint of all rows
  // happen before measuring: that one-off cost is the first figure above.
  QElapsedTimer settle;
  settle.start();
  while (window.windowHandle() == nullptr || !window.windowHandle()->isExposed()) {
    if (settle.elapsed() > 10000) break;
    app.processEvents(QEventLoop::AllEvents, 50);
  }
  settle.restart();
  while (settle.elapsed() < 500) app.processEvents(QEventLoop::AllEvents, 50);

  busyMeter meter(QAbstractEventDispatcher::instance());
  app.reset();
  std::atomic<int> running{kUploads};
  std::vector<std::thread> uploads;
  QElapsedTimer wall;
  wall.start();
  for (int u = 0; u < kUploads; ++u) {
    uploads.emplace_back([&, u] {
      auto next = std::chrono::steady_clock::now();
      for (int r = 1; r <= reports; ++r) {
        next += std::chrono::milliseconds(intervalMs);
        std::this_thread::sleep_until(next);
        const std::int64_t pct = static_cast<std::int64_t>(r) * 100 / reports;
        const std::lock_guard lock(mu);
        task::Task& t = list[static_cast<std::size_t>(u)];
        t.Progress = pct;
        t.Stage = "上传中 " + std::to_string(pct) + "%";
        if (r == reports) {
          t.Status = "done";
          t.Stage = "完成";
        }
        content->SetTasks(list);
      }
      running.fetch_sub(1);
    });
  }
  // Run the event loop until the uploads are over and the last list is in.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (running.load() == 0) app.quit();
  });
  poll.start(20);
  app.exec();
  for (auto& th : uploads) th.join();
  app.processEvents();
  app.processEvents();
  const double wallS = static_cast<double>(wall.elapsed()) / 1e3;

  std::printf("tasks %d, uploads %d, a report every %d ms each, %d reports each (%d lists)\n",
              kTasks, kUploads, intervalMs, reports, kUploads * reports);
  std::printf("first rebuild on the GUI thread: %.1f ms\n", firstMs);
  std::printf("run: %.2f s, %ld busy stretches\n", wallS, meter.stretches());
  std::printf("longest single event: %.1f ms; one posted list takes %.2f ms on average\n",
              app.longestEventMs(), app.meanListMs());
  std::printf("longest GUI busy stretch: %.1f ms (target < 50)\n",
              std::max(meter.longestMs(), app.longestEventMs()));
  std::printf("GUI thread busy %.2f s of %.2f s\n", app.busyS(), wallS);
  std::printf("peak resident memory: %.1f MB (target < 200)\n",
              static_cast<double>(peakRssKb()) / 1024.0);
  return 0;
}
