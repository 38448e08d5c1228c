// The whole program in one process: start-up chores, the window with its
// content, the real extractor and both stand-ins on loopback, driven as a
// user would (files dropped on the window, buttons clicked), then closed.
#include <gtest/gtest.h>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/run.h"
#include "config/config.h"
#include "extract/video_fixtures.h"
#include "oss/oss_stack.h"
#include "support/child_processes.h"
#include "support/temp_env.h"
#include "task/keys.h"
#include "ui/file_cell.h"
#include "ui/progress_bar.h"

namespace {
namespace fs = std::filesystem;
using testing_support::OssStack;
using testing_support::ReadFile;
using testing_support::ScopedUserDirs;

const QColor kGreen(0x3E, 0xCF, 0x8E);
const QColor kRed(0xFF, 0x6B, 0x6B);

// A short video in dir under the given name; the first call in a folder
// makes it, later ones copy it.
std::string videoNamed(const std::string& dir, const std::string& name) {
  const std::string source = dir + "/source.mp4";
  if (!fs::exists(source)) {
    extract_testing::RunSystemFFmpeg({"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                      "testsrc2=size=320x180:rate=25:duration=2", "-c:v", "mpeg4",
                                      source});
  }
  const std::string path = dir + "/" + name;
  fs::copy_file(source, path, fs::copy_options::overwrite_existing);
  return path;
}

std::string objectKey(const std::string& videoName) {
  return task::renderKey("{prefix}/{name}.zip", OssStack::kKeyPrefix,
                         task::sanitizeKeyName(videoName));
}

// Runs the event loop until cond holds or the guard runs out; false then.
bool waitUntil(const std::function<bool()>& cond,
               std::chrono::seconds guard = std::chrono::seconds(120)) {
  const auto end = std::chrono::steady_clock::now() + guard;
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QTest::qWait(20);
  }
  return true;
}

// Drops local files on the window the way the platform does: a drag entering
// the window's native surface over the drop zone, then the drop.
void dropFiles(QWidget& window, const std::vector<std::string>& paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const auto& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
  data.setUrls(urls);
  const QPoint at(window.width() / 2, 150);
  QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.windowHandle(), &enter);
  QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(window.windowHandle(), &drop);
}

// The window's own widget classes carry no meta-object of their own, so
// Qt's findChildren cannot tell them from any other widget.
template <typename T>
std::vector<T*> shownChildren(QWidget* w) {
  std::vector<T*> out;
  for (QWidget* c : w->findChildren<QWidget*>()) {
    if (auto* t = dynamic_cast<T*>(c); t && !c->isHidden()) out.push_back(t);
  }
  return out;
}

std::vector<QWidget*> rowWidgets(ui::MainUI& m) {
  std::vector<QWidget*> out;
  for (int i = 0; i < m.rows->count(); ++i) {
    if (QWidget* w = m.rows->widgetAt(i)) out.push_back(w);
  }
  return out;
}

bool hasLabel(QWidget* w, const QString& text) {
  for (QLabel* l : w->findChildren<QLabel*>()) {
    if (l->text() == text) return true;
  }
  return false;
}

QWidget* rowOf(ui::MainUI& m, const std::string& videoName) {
  for (QWidget* row : rowWidgets(m)) {
    for (ui::fileCell* cell : shownChildren<ui::fileCell>(row)) {
      if (cell->name() == QString::fromStdString(videoName)) return row;
    }
  }
  return nullptr;
}

std::vector<QString> counts(ui::MainUI& m) {
  return {m.statTotal->text(), m.statDone->text(), m.statFailed->text(), m.statActive->text(),
          m.statPending->text()};
}

QPushButton* headerButton(QWidget& window, const QString& text) {
  for (QPushButton* b : window.findChildren<QPushButton*>()) {
    if (b->text() == text) return b;
  }
  return nullptr;
}

// The buttons of a row without text: retry (when shown) left of remove.
std::vector<QPushButton*> rowButtons(QWidget* row) {
  std::vector<QPushButton*> out;
  for (QPushButton* b : row->findChildren<QPushButton*>()) {
    if (b->text().isEmpty() && !b->isHidden()) out.push_back(b);
  }
  std::sort(out.begin(), out.end(), [](QPushButton* a, QPushButton* b) {
    return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
  });
  return out;
}

// What the rows show, for failure messages.
std::string describe(ui::MainUI& m) {
  std::string out;
  for (QWidget* row : rowWidgets(m)) {
    out += "[";
    for (QLabel* l : shownChildren<QLabel>(row)) out += " " + l->text().toStdString();
    out += " ]";
  }
  return out;
}

bool toastShows(ui::MainUI& m, const QString& text) {
  return hasLabel(m.toastLayer, text);
}

std::vector<std::string> workFolders(const std::string& tmp) {
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(tmp, ec)) {
    const std::string name = e.path().filename().string();
    if (name.rfind("morvalen-", 0) == 0) out.push_back(name);
  }
  return out;
}

// FFmpeg runs whose parent is this test process (the stand-ins are children
// too, and stay).
std::vector<std::string> ffmpegChildren() {
  std::vector<std::string> out;
  for (const auto& p : testing_support::ChildProcesses()) {
    if (p.state != 'Z' && p.name.rfind("ffmpeg", 0) == 0) {
      out.push_back(std::to_string(p.pid) + " (" + p.name + ")");
    }
  }
  return out;
}

class ProgramTest : public ::testing::Test {
 protected:
  // The installed FFmpeg is found once per process, so every test of this
  // process keeps its cache folder in one place that outlives the test.
  static void SetUpTestSuite() { cache_ = new testing_support::TempDir(); }
  static void TearDownTestSuite() {
    delete cache_;
    cache_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(stack_.ok());
    ::setenv("XDG_CACHE_HOME", cache_->path().c_str(), 1);
  }

  // Runs the whole program; drive runs on the GUI thread once the window is
  // shown and must close the window when it is done.
  // The program is started with "brisquel" followed by args.
  int run(std::function<void(QWidget&, ui::MainUI&, app::App&)> drive,
          std::vector<std::string> args = {}) {
    app::startOptions options;
    options.stsURL = stack_.CredentialsURL();
    options.started = [&](QWidget& window, ui::MainUI& m, app::App& a) {
      drive(window, m, a);
      window.close();
    };
    args.insert(args.begin(), "brisquel");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int argc = static_cast<int>(args.size());
    return app::runProgram(argc, argv.data(), options);
  }

  static inline testing_support::TempDir* cache_ = nullptr;
  ScopedUserDirs dirs_;
  OssStack stack_;
  testing_support::TempDir videos_;
};

TEST_F(ProgramTest, DroppedVideosTravelToStorageAndEveryHeaderActionAnswers) {
  const std::string configFile = dirs_.config() + "/morvalen/config.yaml";
  const std::string logFile = dirs_.config() + "/morvalen/log.txt";
  ASSERT_FALSE(fs::exists(configFile));
  std::vector<std::string> names = {"clip101", "clip202", "clip303"};
  std::vector<std::string> drop;
  for (const auto& n : names) drop.push_back(videoNamed(videos_.path(), n + ".mp4"));
  drop.push_back(videos_.Join("notes.txt"));
  testing_support::WriteFile(drop.back(), "not a video");
  fs::path exported;

  const int code = run([&](QWidget& window, ui::MainUI& m, app::App&) {
    // The first start wrote the default settings and the log's start line.
    const std::string config = ReadFile(configFile);
    EXPECT_EQ(config, config::encode(config::DefaultData()));
    EXPECT_NE(ReadFile(logFile).find("------ app start ------"), std::string::npos);
    EXPECT_EQ(window.windowTitle(), "Brisquel");
    EXPECT_EQ(window.size(), QSize(960, 640));
    EXPECT_TRUE(hasLabel(m.Root, "还没有任务，把视频拖进上方区域开始"));

    dropFiles(window, drop);
    ASSERT_TRUE(waitUntil([&] { return m.statDone->text() == "3"; }))
        << "counts: " << counts(m)[0].toStdString() << "/" << counts(m)[1].toStdString();
    EXPECT_EQ(counts(m), (std::vector<QString>{"3", "3", "0", "0", "0"}));
    ASSERT_EQ(rowWidgets(m).size(), 3u);  // the text file made no task
    for (const auto& n : names) {
      QWidget* row = rowOf(m, n);
      ASSERT_NE(row, nullptr) << n;
      EXPECT_TRUE(hasLabel(row, "完成")) << n;
      auto bars = shownChildren<ui::progressBar>(row);
      ASSERT_EQ(bars.size(), 1u);
      EXPECT_EQ(bars[0]->value, 1.0f);
      EXPECT_EQ(bars[0]->fill, kGreen);
      EXPECT_TRUE(stack_.Object(objectKey(n)).has_value()) << objectKey(n);
    }

    // An upload the storage refuses: the reason in red under the name, and
    // a retry once the refusal is gone finishes the task.
    stack_.AddFault({{"op", "*"}, {"status", 403}, {"code", "AccessDenied"}, {"times", 0}});
    dropFiles(window, {videoNamed(videos_.path(), "clip404.mp4")});
    ASSERT_TRUE(waitUntil([&] { return m.statFailed->text() == "1"; }));
    QWidget* failed = rowOf(m, "clip404");
    ASSERT_NE(failed, nullptr);
    const QString reason = "上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）";
    bool shownInRed = false;
    for (QLabel* l : failed->findChildren<QLabel*>()) {
      if (l->text() == reason) shownInRed = l->palette().color(l->foregroundRole()) == kRed;
    }
    EXPECT_TRUE(shownInRed);
    stack_.Reset();
    auto buttons = rowButtons(failed);
    ASSERT_EQ(buttons.size(), 2u);
    QTest::mouseClick(buttons[0], Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m.statDone->text() == "4"; }));
    EXPECT_TRUE(stack_.Object(objectKey("clip404")).has_value());

    // Clearing confirms with the number of tasks it took away; the list
    // follows once control is back in the event loop.
    QTest::mouseClick(headerButton(window, "清空已完成"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return toastShows(m, "已清空 4 条已完成/失败任务"); }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(counts(m), (std::vector<QString>{"0", "0", "0", "0", "0"}));

    // With nothing failed the export says so; with a failure it writes the
    // list and shows where.
    QTest::mouseClick(headerButton(window, "导出失败"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return toastShows(m, "当前没有失败任务"); }));
    stack_.AddFault({{"op", "*"}, {"status", 403}, {"code", "AccessDenied"}, {"times", 0}});
    dropFiles(window, {videoNamed(videos_.path(), "clip505.mp4")});
    ASSERT_TRUE(waitUntil([&] { return m.statFailed->text() == "1"; }));
    stack_.Reset();
    QTest::mouseClick(headerButton(window, "导出失败"), Qt::LeftButton);
    QString shown;
    EXPECT_TRUE(waitUntil([&] {
      for (QLabel* l : m.toastLayer->findChildren<QLabel*>()) {
        if (l->text().startsWith("已导出到：\n")) shown = l->text();
      }
      return !shown.isEmpty();
    }));
    exported = fs::path(shown.mid(QStringLiteral("已导出到：\n").size()).toStdString());
  });

  EXPECT_EQ(code, 0);
  ASSERT_FALSE(exported.empty());
  EXPECT_EQ(exported.filename().string(), "失败.txt");
  const std::string list = ReadFile(exported.string());
  EXPECT_NE(list.find("clip505\t上传失败：OSS 鉴权拒绝（凭证已过期或权限不足）\n"),
            std::string::npos)
      << list;
  fs::remove(exported);
}

TEST_F(ProgramTest, TheToolkitsOwnOptionsAreNotHonoured) {
  // Each would change the window if the toolkit saw it: mirrored, another
  // style, another platform (the tests' offscreen one comes from the
  // environment).
  const std::vector<std::string> args = {"-reverse", "-style", "windows", "-platform", "minimal"};
  const int code = run(
      [&](QWidget& window, ui::MainUI& m, app::App&) {
        EXPECT_EQ(QCoreApplication::arguments(), QStringList{QStringLiteral("brisquel")});
        EXPECT_EQ(QGuiApplication::layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(window.layoutDirection(), Qt::LeftToRight);
        EXPECT_EQ(m.Root->layoutDirection(), Qt::LeftToRight);
        EXPECT_NE(QApplication::style()->name().toLower(), QStringLiteral("windows"));
        EXPECT_NE(QGuiApplication::platformName(), QStringLiteral("minimal"));
      },
      args);
  EXPECT_EQ(code, 0);
}

TEST_F(ProgramTest, ClosingDuringAnUploadStopsEverythingAndExitsZero) {
  // Every upload request hangs, so the task is still uploading when the
  // window closes.
  stack_.AddFault({{"op", "*"}, {"stall_seconds", 60}, {"times", 0}});
  const std::string video = videoNamed(videos_.path(), "clip606.mp4");

  const int code = run([&](QWidget& window, ui::MainUI& m, app::App&) {
    dropFiles(window, {video});
    ASSERT_TRUE(waitUntil([&] {
      QWidget* row = rowOf(m, "clip606");
      return row && hasLabel(row, "上传中");
    })) << describe(m);
    EXPECT_EQ(workFolders(dirs_.tmp()).size(), 1u);
  });

  EXPECT_EQ(code, 0);
  EXPECT_TRUE(workFolders(dirs_.tmp()).empty());
  EXPECT_TRUE(ffmpegChildren().empty());
  stack_.Reset();
}

}  // namespace
