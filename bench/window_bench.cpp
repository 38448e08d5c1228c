// What a user feels of the task list, fed as the program feeds the window:
// a bridge whose list callback reads a list this program controls, attached
// to the window content, and task events emitted to it from the threads the
// manager emits them from. One case per process:
//
//   window_bench first N   a whole new list of N tasks appears (one event on
//                          the GUI thread): time from the event until the
//                          first paint of the list has finished
//   window_bench uploads N [interval ms] [reports]
//                          N tasks, four of them uploading, each reporting its
//                          progress from its own thread (default every 10 ms,
//                          200 reports): the longest GUI-thread stall
//   window_bench drop N    N files dropped on the window: N "task:created"
//                          events on the GUI thread, each list one longer
//   window_bench add N     N videos picked at once, added as the program adds
//                          them: one task::Manager::Add of N paths on the GUI
//                          thread, through the real manager (whose workers
//                          take their first tasks and wait in a stand-in for
//                          FFmpeg) and its events; past the queue's room each
//                          task fails with "队列已满". The longest stall and
//                          the time until the last paint
//
// A 1 ms heartbeat timer on the GUI thread shows how long the thread was
// unavailable (the longest gap between two beats); a paint has finished when
// the window's update (the backing store sync and flush) returns. Besides the
// figures for people, each figure is printed once more on a line
// "figure NAME VALUE TARGET LABEL" for the script that sums up several runs.
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractScrollArea>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "config/config.h"
#include "task/manager.h"
#include "task/types.h"
#include "ui/bridge.h"
#include "ui/main_ui.h"
#include "ui/theme_install.h"

namespace {

constexpr int kUploads = 4;
// A case that has not finished after this long is reported as over its target.
constexpr std::chrono::seconds kCap{60};
// The screen counts as settled once nothing was painted and the GUI thread
// did not stall for this long.
constexpr qint64 kQuietNs = 300'000'000;
// A heartbeat gap longer than this is a stall (the beat itself is 1 ms).
constexpr qint64 kStallNs = 5'000'000;

double ms(qint64 ns) {
  return static_cast<double>(ns) / 1e6;
}

long peakRssKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;  // kilobytes on Linux
}

double peakRssMb() {
  return static_cast<double>(peakRssKb()) / 1024.0;
}

task::Task makeTask(const std::string& idPrefix, int i, const char* status) {
  task::Task t;
  t.ID = idPrefix + std::to_string(100000000000 + i);
  t.VideoName = "会议录像_" + std::to_string(i);
  t.Status = status;
  t.Progress = t.Status == "done" ? 100 : (i * 7) % 100;
  t.Stage = t.Status == "done" ? "完成" : "等待中";
  if (t.Status == "failed") t.Error = "上传失败：网络连接超时，请稍后重试";
  return t;
}

// A list as it looks after a while of use: every status, finished tasks
// kept; the first `uploading` tasks upload.
std::vector<task::Task> mixedList(int n, const std::string& idPrefix, int uploading) {
  static const char* const kStatuses[] = {"pending",    "done",    "failed", "canceled",
                                          "extracting", "zipping", "done",   "pending"};
  std::vector<task::Task> tasks;
  tasks.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    tasks.push_back(makeTask(idPrefix, i, i < uploading ? "uploading" : kStatuses[i % 8]));
  }
  return tasks;
}

// The manager's side as the bridge sees it: a list read under a lock, and
// events emitted after the lock is let go.
struct listSource {
  std::mutex mu;
  std::vector<task::Task> tasks;

  std::vector<task::Task> read() {
    const std::lock_guard lock(mu);
    return tasks;
  }
};

// Stands in for FFmpeg: an extraction waits until its run is cancelled, so
// the workers take one task each and then do nothing more.
class waitingExtractor final : public task::FrameExtractor {
 public:
  base::Status Extract(const base::Context& ctx, const std::string&, const std::string&,
                       const task::ExtractOptions&, const task::ExtractProgressFn&) override {
    std::mutex mu;
    std::condition_variable_any cancelled;
    std::unique_lock lock(mu);
    cancelled.wait(lock, ctx.Token(), [] { return false; });
    return base::Canceled();
  }
};

// Prints the given lines and ends the process when a measured stretch runs
// past the cap (the GUI thread may be stuck in one call, so no timer of its
// own could tell).
class watchdog {
 public:
  watchdog()
      : thread_([this] {
          std::unique_lock lock(mu_);
          while (!stop_) {
            if (!armed_) {
              cv_.wait(lock);
              continue;
            }
            if (cv_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_) {
              std::fputs(onTimeout_.c_str(), stdout);
              std::fflush(stdout);
              _exit(3);
            }
          }
        }) {}
  ~watchdog() {
    {
      const std::lock_guard lock(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  void arm(std::string onTimeout) {
    {
      const std::lock_guard lock(mu_);
      armed_ = true;
      deadline_ = std::chrono::steady_clock::now() + kCap;
      onTimeout_ = std::move(onTimeout);
    }
    cv_.notify_all();
  }
  void disarm() {
    {
      const std::lock_guard lock(mu_);
      armed_ = false;
    }
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool armed_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::string onTimeout_;
  std::thread thread_;
};

// Sees every event the GUI thread handles: when a paint of the window ends,
// whether it reached the task list, and the longest single event.
class timedApplication : public QApplication {
 public:
  using QApplication::QApplication;

  QElapsedTimer clock;
  QWidget* window = nullptr;
  QWidget* list = nullptr;  // the list's viewport; null: any paint counts

  qint64 lastPaintEnd = -1;      // any paint of the window
  qint64 lastListPaintEnd = -1;  // a paint that reached the list
  long paints = 0;
  qint64 longestEvent = 0;

  bool notify(QObject* receiver, QEvent* event) override {
    if (depth_++ > 0) {
      if (event->type() == QEvent::Paint && receiver->isWidgetType()) {
        auto* w = static_cast<QWidget*>(receiver);
        if (list == nullptr || w == list || list->isAncestorOf(w)) listPainted_ = true;
      }
      const bool handled = QApplication::notify(receiver, event);
      --depth_;
      return handled;
    }
    const qint64 start = clock.nsecsElapsed();
    listPainted_ = false;
    const bool handled = QApplication::notify(receiver, event);
    const qint64 end = clock.nsecsElapsed();
    longestEvent = std::max(longestEvent, end - start);
    if (isWindowPaint(receiver, event)) {
      lastPaintEnd = end;
      ++paints;
      if (listPainted_) lastListPaintEnd = end;
    }
    --depth_;
    return handled;
  }

 private:
  bool isWindowPaint(QObject* receiver, QEvent* event) const {
    if (window == nullptr) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::UpdateRequest && type != QEvent::Expose) return false;
    return receiver == window || receiver == window->windowHandle();
  }

  int depth_ = 0;
  bool listPainted_ = false;
};

// A 1 ms timer on the GUI thread; the gaps between its beats are the times
// the thread could not answer.
class heartbeat {
 public:
  explicit heartbeat(const QElapsedTimer& clock) : clock_(clock) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const qint64 now = clock_.nsecsElapsed();
      const qint64 gap = now - last_;
      last_ = now;
      longest_ = std::max(longest_, gap);
      if (gap > kStallNs) lastStallEnd_ = now;
    });
    last_ = clock_.nsecsElapsed();
    timer_.start(1);
  }
  // Starts a new measured stretch; the gap running now counts in it.
  void reset() { longest_ = 0; }
  qint64 longest() const { return longest_; }
  qint64 lastStallEnd() const { return lastStallEnd_; }

 private:
  const QElapsedTimer& clock_;
  QTimer timer_;
  qint64 last_ = 0;
  qint64 longest_ = 0;
  qint64 lastStallEnd_ = -1;
};

// The window as the program builds it, fed by a bridge over `source`, or
// over `list` once that is set (on the GUI thread, where the bridge reads).
struct bench {
  timedApplication& app;
  listSource source;
  std::function<std::vector<task::Task>()> list;
  std::shared_ptr<ui::Bridge> bridge;
  std::unique_ptr<ui::MainUI> content;
  QWidget window;
  std::unique_ptr<heartbeat> beat;

  explicit bench(timedApplication& a) : app(a) {}
  ~bench() {
    app.window = nullptr;
    app.list = nullptr;
  }

  void build() {
    bridge = ui::NewBridge([this] { return list ? list() : source.read(); });
    content = ui::NewMainUI({});
    bridge->Attach(content.get());
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(content->Root);
    window.resize(960, 640);
    app.window = &window;
    beat = std::make_unique<heartbeat>(app.clock);
    window.show();
  }

  // Runs the event loop until done() holds, checking every few ms.
  void runUntil(const std::function<bool()>& done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, [&] {
      if (done()) loop.quit();
    });
    check.start(5);
    loop.exec();
  }

  // The last time something was painted or the GUI thread stalled.
  qint64 lastActivity() const { return std::max(app.lastPaintEnd, beat->lastStallEnd()); }

  // Waits until the window is mapped and painted and has been quiet a while.
  void settle() {
    runUntil([this] {
      const QWindow* handle = window.windowHandle();
      if (handle == nullptr || !handle->isExposed() || app.lastPaintEnd < 0) return false;
      return app.clock.nsecsElapsed() - lastActivity() > kQuietNs;
    });
    // The task list is the largest scrolling area of the content.
    QAbstractScrollArea* largest = nullptr;
    auto area = [](const QWidget* w) { return w->width() * w->height(); };
    for (auto* a : content->Root->findChildren<QAbstractScrollArea*>()) {
      if (a->isVisible() && (largest == nullptr || area(a) > area(largest))) largest = a;
    }
    if (largest != nullptr) app.list = largest->viewport();
  }

  // Waits until the window has been quiet a while after `from` and `more`
  // says nothing more is coming.
  void settleAfter(qint64 from, const std::function<bool()>& more = {}) {
    runUntil([&] {
      if (more && more()) return false;
      const qint64 now = app.clock.nsecsElapsed();
      return now - std::max(from, lastActivity()) > kQuietNs;
    });
  }
};

void figure(const char* name, double value, double target, const char* label) {
  std::printf("figure %s %.1f %g %s\n", name, value, target, label);
}

std::string capLines(const std::string& what, const char* name, double target) {
  char line[512];
  std::snprintf(line, sizeof line, "%s: over %lld ms, the cap (target %g)\nfigure %s %.1f %g %s\n",
                what.c_str(), static_cast<long long>(kCap.count()) * 1000, target, name,
                static_cast<double>(kCap.count()) * 1000, target, what.c_str());
  return line;
}

double targetFor(int n) {
  return n <= 256 ? 50 : 150;
}

// A whole new list of n tasks, put in by one event on the GUI thread.
int firstPaint(timedApplication& app, watchdog& dog, int n) {
  bench b(app);
  b.build();
  b.settle();

  const double target = targetFor(n);
  const std::string what = "first paint " + std::to_string(n);
  const std::string key = "first_paint_" + std::to_string(n);
  const std::string stallKey = "first_paint_stall_" + std::to_string(n);
  dog.arm(capLines(what, key.c_str(), target));
  qint64 t0 = 0;
  QTimer::singleShot(0, &b.window, [&] {
    t0 = app.clock.nsecsElapsed();
    b.beat->reset();
    task::Task last;
    {
      const std::lock_guard lock(b.source.mu);
      b.source.tasks = mixedList(n, "00000000-0000-4000-8001-", 0);
      last = b.source.tasks.back();
    }
    b.bridge->Emit("task:created", last);
  });
  // Until the list has been painted once after the call.
  b.runUntil([&] { return t0 > 0 && app.lastListPaintEnd > t0; });
  const qint64 first = app.lastListPaintEnd - t0;
  // Until the screen is quiet: anything left over after the first paint.
  b.settleAfter(app.lastListPaintEnd);
  dog.disarm();
  const qint64 settled = std::max(app.lastPaintEnd, b.beat->lastStallEnd()) - t0;

  std::printf("%s: %.1f ms (target %g); longest stall %.1f ms (target %g); settled after %.1f ms\n",
              what.c_str(), ms(first), target, ms(b.beat->longest()), target, ms(settled));
  std::printf("  peak resident memory %.1f MB\n", peakRssMb());
  figure(key.c_str(), ms(first), target, what.c_str());
  figure(stallKey.c_str(), ms(b.beat->longest()), target, ("stall, " + what).c_str());
  return 0;
}

// n tasks, four of them uploading and reporting every interval ms from their
// own threads, each report an event through the bridge.
int uploads(timedApplication& app, watchdog& dog, int n, int intervalMs, int reports) {
  bench b(app);
  {
    const std::lock_guard lock(b.source.mu);
    b.source.tasks = mixedList(n, "00000000-0000-4000-8000-", kUploads);
  }
  // The first paint of the whole list is not measured here.
  const std::string what = "uploads " + std::to_string(n);
  const double target = targetFor(n);
  const std::string key = "uploads_stall_" + std::to_string(n);
  dog.arm(capLines("longest stall, " + what + " (the list's first paint)", key.c_str(), target));
  b.build();
  b.settle();
  dog.disarm();

  dog.arm(capLines("longest stall, " + what, key.c_str(), target));
  const qint64 t0 = app.clock.nsecsElapsed();
  b.beat->reset();
  app.longestEvent = 0;
  const long paintsBefore = app.paints;
  std::atomic<int> running{kUploads};
  std::vector<std::thread> threads;
  for (int u = 0; u < kUploads; ++u) {
    threads.emplace_back([&, u] {
      auto next = std::chrono::steady_clock::now();
      for (int r = 1; r <= reports; ++r) {
        next += std::chrono::milliseconds(intervalMs);
        std::this_thread::sleep_until(next);
        const std::int64_t pct = static_cast<std::int64_t>(r) * 100 / reports;
        task::Task t;
        {
          const std::lock_guard lock(b.source.mu);
          task::Task& mine = b.source.tasks[static_cast<std::size_t>(u)];
          mine.Progress = pct;
          mine.Stage = "上传中 " + std::to_string(pct) + "%";
          if (r == reports) {
            mine.Status = "done";
            mine.Stage = "完成";
          }
          t = mine;
        }
        b.bridge->Emit("task:updated", t);
        if (r == reports) b.bridge->Emit("task:done", t);
      }
      running.fetch_sub(1);
    });
  }
  b.settleAfter(t0, [&] { return running.load() > 0; });
  dog.disarm();
  for (auto& th : threads) th.join();
  const qint64 wall = app.clock.nsecsElapsed() - t0;
  const double mb = peakRssMb();

  std::printf("uploads %d: longest stall %.1f ms (target %g); peak resident memory %.1f MB%s\n", n,
              ms(b.beat->longest()), target, mb, n >= 1000 ? " (target 200)" : "");
  std::printf(
      "  %d reports every %d ms from %d threads; %.2f s, %ld paints, longest event %.1f ms\n",
      reports * kUploads, intervalMs, kUploads, ms(wall) / 1e3, app.paints - paintsBefore,
      ms(app.longestEvent));
  figure(key.c_str(), ms(b.beat->longest()), target, ("longest stall, " + what).c_str());
  figure(("uploads_memory_" + std::to_string(n)).c_str(), mb, n >= 1000 ? 200 : 0,
         ("peak memory, " + what).c_str());
  return 0;
}

// n files dropped: the manager adds them one by one on the GUI thread, each
// "task:created" with a list one longer than the one before.
int drop(timedApplication& app, watchdog& dog, int n) {
  bench b(app);
  b.build();
  b.settle();

  const double target = targetFor(n);
  const std::string what = "drop " + std::to_string(n);
  const std::string key = "drop_stall_" + std::to_string(n);
  dog.arm(capLines("longest stall, " + what, key.c_str(), target));
  qint64 t0 = 0;
  QTimer::singleShot(0, &b.window, [&] {
    t0 = app.clock.nsecsElapsed();
    b.beat->reset();
    for (int i = 0; i < n; ++i) {
      task::Task t = makeTask("00000000-0000-4000-8002-", i, "pending");
      {
        const std::lock_guard lock(b.source.mu);
        b.source.tasks.push_back(t);
      }
      b.bridge->Emit("task:created", t);
    }
  });
  b.runUntil([&] { return t0 > 0 && app.lastListPaintEnd > t0; });
  b.settleAfter(app.lastListPaintEnd);
  dog.disarm();
  const qint64 lastPaint = app.lastPaintEnd - t0;

  std::printf("%s: longest stall %.1f ms, until last paint %.1f ms (target %g)\n", what.c_str(),
              ms(b.beat->longest()), ms(lastPaint), target);
  std::printf("  peak resident memory %.1f MB\n", peakRssMb());
  figure(key.c_str(), ms(b.beat->longest()), target, ("longest stall, " + what).c_str());
  figure(("drop_last_paint_" + std::to_string(n)).c_str(), ms(lastPaint), target,
         ("until last paint, " + what).c_str());
  return 0;
}

// n videos picked at once: one Add of n paths on the GUI thread through the
// real manager, its events going to the bridge as in the program.
int add(timedApplication& app, watchdog& dog, int n) {
  bench b(app);
  b.build();
  std::unique_ptr<task::Manager> manager =
      task::NewManager(config::Default(), nullptr, b.bridge, std::make_shared<waitingExtractor>());
  b.list = [&manager] { return manager->List(); };
  b.settle();

  std::vector<std::string> paths;
  paths.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i)
    paths.push_back("/home/user/视频/会议录像_" + std::to_string(i) + ".mp4");

  const double target = targetFor(n);
  const std::string what = "add " + std::to_string(n);
  const std::string key = "add_stall_" + std::to_string(n);
  dog.arm(capLines("longest stall, " + what, key.c_str(), target));
  qint64 t0 = 0;
  qint64 added = 0;
  QTimer::singleShot(0, &b.window, [&] {
    t0 = app.clock.nsecsElapsed();
    b.beat->reset();
    (void)manager->Add(paths);
    added = app.clock.nsecsElapsed() - t0;
  });
  b.runUntil([&] { return t0 > 0 && app.lastListPaintEnd > t0; });
  b.settleAfter(app.lastListPaintEnd);
  dog.disarm();
  const qint64 lastPaint = app.lastPaintEnd - t0;
  std::size_t failed = 0;
  for (const task::Task& t : manager->List()) failed += t.Status == task::StatusFailed ? 1 : 0;
  // The workers' waits end here; their last events find no loop to run them.
  manager->Stop();

  std::printf("%s: longest stall %.1f ms, until last paint %.1f ms (target %g)\n", what.c_str(),
              ms(b.beat->longest()), ms(lastPaint), target);
  std::printf("  the Add itself %.1f ms; %zu of %d failed with the queue full\n", ms(added), failed,
              n);
  std::printf("  peak resident memory %.1f MB\n", peakRssMb());
  figure(key.c_str(), ms(b.beat->longest()), target, ("longest stall, " + what).c_str());
  figure(("add_last_paint_" + std::to_string(n)).c_str(), ms(lastPaint), target,
         ("until last paint, " + what).c_str());
  return 0;
}

int usage() {
  std::fprintf(
      stderr, "usage: window_bench first N | uploads N [INTERVAL_MS [REPORTS]] | drop N | add N\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string kind = argv[1];
  const int n = std::atoi(argv[2]);
  if (n <= 0) return usage();

  timedApplication app(argc, argv);
  app.clock.start();
  if (auto status = ui::installTheme(app); !status) {
    std::fprintf(stderr, "%s\n", status.error().Text().c_str());
    return 1;
  }
  watchdog dog;
  if (kind == "first") return firstPaint(app, dog, n);
  if (kind == "uploads") {
    const int intervalMs = argc > 3 ? std::atoi(argv[3]) : 10;
    const int reports = argc > 4 ? std::atoi(argv[4]) : 200;
    if (intervalMs <= 0 || reports <= 0) return usage();
    return uploads(app, dog, n, intervalMs, reports);
  }
  if (kind == "drop") return drop(app, dog, n);
  if (kind == "add") return add(app, dog, n);
  return usage();
}
