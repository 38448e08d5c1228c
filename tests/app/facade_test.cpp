// The application facade: its settings, drops and picks, and one whole run of
// a video through the real extractor and both stand-ins.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/app.h"
#include "app_testing.h"
#include "base/process.h"
#include "config/config.h"
#include "oss/oss_stack.h"
#include "support/temp_env.h"
#include "task/keys.h"
#include "ui/main_ui.h"

namespace {

using app_testing::DeadStsURL;
using app_testing::FakePicker;
using app_testing::PumpUntil;
using app_testing::Tasks;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Task names in list order, compared whole so that one check covers both filtering and order.
std::vector<std::string> Names(const std::vector<task::Task>& tasks) {
  std::vector<std::string> names;
  for (const auto& t : tasks) names.push_back(t.VideoName);
  return names;
}

// The file cannot be decoded, so the app starts from the defaults. An update then succeeds in
// memory, yet the unreadable bytes stay untouched on disk.
TEST(Facade, AnUndecodableSettingsFileGivesTheDefaultsAndStaysAsItIs) {
  app_testing::UserDirs dirs;
  const std::string path = app_testing::ConfigPath();
  const std::string bytes = "concurrency: \"4\"\noutput: [1, 2\n";
  WriteFile(path, bytes);

  auto a = app::newApp(DeadStsURL(), FakePicker(base::Canceled()));
  EXPECT_EQ(a->GetConfig(), config::DefaultData());

  config::Data changed = config::DefaultData();
  changed.Concurrency = 7;
  changed.Output.LongEdge = 640;
  base::Status st = a->UpdateConfig(changed);
  EXPECT_TRUE(st) << st.error().Text();
  EXPECT_EQ(a->GetConfig(), changed);
  EXPECT_EQ(ReadFile(path), bytes);
  a->shutdown();
}

TEST(Facade, AFirstRunWritesTheDefaultSettingsFile) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), FakePicker(base::Canceled()));
  EXPECT_EQ(a->GetConfig(), config::DefaultData());
  // With no settings file present, the first start writes the encoded defaults byte for byte.
  EXPECT_EQ(ReadFile(app_testing::ConfigPath()), config::encode(config::DefaultData()));
  a->shutdown();
}

TEST(Facade, UpdateConfigTurnsNoConcurrencyIntoTwoAndChangesNothingElse) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), FakePicker(base::Canceled()));
  // Concurrency at zero or below, INT64_MIN included, becomes 2, and any positive value stays.
  // Out-of-range long edge and quality pass through unchanged, since only concurrency differs
  // between the input and the wanted record.
  struct Case {
    std::int64_t concurrency, longEdge, quality;
    std::int64_t wantConcurrency;
  } cases[] = {
      {0, 1280, 85, 2},  {-5, 0, 0, 2},  {64, -3, 500, 64},
      {1, 99999, -1, 1}, {2, 1, 100, 2}, {INT64_MIN, 7, 7, 2},
  };
  for (const Case& c : cases) {
    config::Data d = config::DefaultData();
    d.Concurrency = c.concurrency;
    d.Output = {c.longEdge, c.quality};
    // Non-default upload values show that fields the rule does not touch are kept as given.
    d.Upload = {1, 2, 3};
    config::Data want = d;
    want.Concurrency = c.wantConcurrency;
    base::Status st = a->UpdateConfig(d);
    ASSERT_TRUE(st) << st.error().Text();
    EXPECT_EQ(a->GetConfig(), want) << c.concurrency;
    // The saved file holds the encoding of the adjusted record, not of the input.
    EXPECT_EQ(ReadFile(app_testing::ConfigPath()), config::encode(want)) << c.concurrency;
  }
  a->shutdown();
}

TEST(Facade, UpdateConfigReturnsTheStoresErrorAndKeepsTheRecord) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), FakePicker(base::Canceled()));
  const std::string path = app_testing::ConfigPath();
  std::filesystem::remove(path);
  // A folder at the file's path makes every save fail.
  std::filesystem::create_directories(path);  // a folder where the file should be
  config::Data d = config::DefaultData();
  d.Concurrency = 5;
  base::Status st = a->UpdateConfig(d);
  ASSERT_FALSE(st);
  // A second save straight through the config store fails the same way, so UpdateConfig passes on
  // the store's own error. The record in memory still takes the new value.
  base::Status again = app::AppTestPeer::Config(*a).Save();
  ASSERT_FALSE(again);
  EXPECT_EQ(st.error().Text(), again.error().Text());
  EXPECT_EQ(a->GetConfig(), d);
  a->shutdown();
}

TEST(Facade, DropsAddTheVideosOnly) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), FakePicker(base::Canceled()));
  a->HandleDroppedPaths({});
  EXPECT_TRUE(Tasks(*a).empty());
  a->HandleDroppedPaths({dirs.tmp() + "/notes.txt", dirs.tmp() + "/cover.jpg"});
  EXPECT_TRUE(Tasks(*a).empty());
  a->HandleDroppedPaths(
      {dirs.tmp() + "/a.mp4", dirs.tmp() + "/notes.txt", "C:\\clips\\b.webm", dirs.tmp() + "/c"});
  EXPECT_EQ(Names(Tasks(*a)), (std::vector<std::string>{"a", "b"}));
  a->shutdown();
}

// A drop on the GUI thread adds tasks, which emit there: the call returns,
// and the window shows them once control is back in the event loop.
TEST(Facade, ADropOnTheGuiThreadIsShownOnceTheLoopRuns) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), FakePicker(base::Canceled()));
  auto m = ui::NewMainUI({});
  a->Bridge().Attach(m.get());
  EXPECT_EQ(m->statTotal->text(), "0");
  a->HandleDroppedPaths({dirs.tmp() + "/a.mp4", dirs.tmp() + "/b.mkv"});
  // The counts are read after Drain, once the signals emitted during the drop have reached the
  // window through the event loop.
  app_testing::Drain();
  EXPECT_EQ(m->statTotal->text(), "2");
  // The files do not exist: both runs fail, and the window shows it.
  ASSERT_TRUE(PumpUntil([&] { return m->statFailed->text() == "2"; }));
  a->shutdown();
  app_testing::Drain();
}

TEST(Facade, PickedFilesAreAddedAndACancelIsNoError) {
  app_testing::UserDirs dirs;
  const base::Error dialogBroke("dialog broke");
  // A cancel, bare or wrapped, is reported as success, and any other error comes back unchanged.
  // Filtering keeps b.mov, the upper-case a.MP4 and c.asf in picked order, and drops readme.txt
  // and movie.mp4.part.
  struct Case {
    const char* name;
    base::Result<std::vector<std::string>> answer;
    std::optional<base::Error> wantErr;
    std::vector<std::string> wantNames;
  } cases[] = {
      {"cancel", base::Canceled(), std::nullopt, {}},
      {"wrapped cancel", base::Error::Wrap("dialog", base::Canceled()), std::nullopt, {}},
      {"failure", dialogBroke, dialogBroke, {}},
      {"nothing chosen", std::vector<std::string>{}, std::nullopt, {}},
      {"only other files",
       std::vector<std::string>{"/x/readme.txt", "/x/movie.mp4.part"},
       std::nullopt,
       {}},
      {"videos and others",
       std::vector<std::string>{"/x/b.mov", "/x/readme.txt", "C:\\v\\a.MP4", "/x/c.asf"},
       std::nullopt,
       {"b", "a", "c"}},
  };
  for (auto& c : cases) {
    int opened = 0;
    // Each case builds its own app, so tasks from one case cannot show up in the next.
    auto a = app::newApp(DeadStsURL(), FakePicker(c.answer, &opened));
    std::optional<base::Status> got;
    a->PickAndAddVideos([&](base::Status st) { got = st; });
    // The picker opens once per call, and its answer reaches the callback only when the event loop
    // runs, not inside PickAndAddVideos.
    EXPECT_EQ(opened, 1) << c.name;
    EXPECT_FALSE(got.has_value()) << c.name << ": the answer comes later";
    ASSERT_TRUE(PumpUntil([&] { return got.has_value(); })) << c.name;
    if (c.wantErr) {
      ASSERT_FALSE(*got) << c.name;
      EXPECT_EQ(got->error(), *c.wantErr) << c.name << ": " << got->error().Text();
    } else {
      EXPECT_TRUE(*got) << c.name << ": " << got->error().Text();
    }
    EXPECT_EQ(Names(Tasks(*a)), c.wantNames) << c.name;
    a->shutdown();
  }
}

TEST(Facade, APickAnsweredAfterShutdownAddsNothing) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), FakePicker(std::vector<std::string>{"/x/a.mp4"}));
  std::optional<base::Status> got;
  a->PickAndAddVideos([&](base::Status st) { got = st; });
  // Shutdown comes before the picker answers: the callback still runs and reports success, but the
  // picked a.mp4 is not added.
  a->shutdown();
  ASSERT_TRUE(PumpUntil([&] { return got.has_value(); }));
  EXPECT_TRUE(*got);
  EXPECT_TRUE(Tasks(*a).empty());
}

// Returns the first visible file dialog among the top-level widgets, or null. The dialog has no
// parent, so it appears in that list.
QFileDialog* OpenFileDialog() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    auto* d = qobject_cast<QFileDialog*>(w);
    if (d && d->isVisible()) return d;
  }
  return nullptr;
}

// The platform's dialog, driven offscreen: it opens without an owner and
// without blocking, and its answer arrives through the callback.
TEST(Facade, TheNativeFileDialogPicksVideos) {
  app_testing::UserDirs dirs;
  const std::string folder = dirs.tmp() + "/clips";
  for (const char* name : {"one.mp4", "two.txt", "three.mkv"}) {
    WriteFile(folder + "/" + name, "x");
  }
  // The real platform picker. Both rounds share this app, so the pick round's expected names rely
  // on the cancel round adding nothing.
  auto a = app::newApp(DeadStsURL(), app::nativeFilePicker());

  struct Round {
    const char* name;
    bool accept;
    std::vector<std::string> wantNames;
  } rounds[] = {{"cancel", false, {}}, {"pick", true, {"one", "three"}}};
  for (const Round& r : rounds) {
    std::optional<base::Status> got;
    a->PickAndAddVideos([&](base::Status st) { got = st; });
    EXPECT_FALSE(got.has_value()) << r.name << ": PickAndAddVideos waited for the dialog";
    // The dialog appears only after the loop runs, so the test waits for it before inspecting it.
    ASSERT_TRUE(PumpUntil([] { return OpenFileDialog() != nullptr; })) << r.name;
    // QPointer turns null once the dialog is deleted, which lets the wait below confirm the dialog
    // goes away after answering.
    QPointer<QFileDialog> d = OpenFileDialog();
    EXPECT_EQ(d->windowTitle(), QStringLiteral("选择视频文件"));
    EXPECT_EQ(d->nameFilters(),
              QStringList{QStringLiteral("视频文件 (*.mp4 *.mov *.m4v *.webm *.mkv *.avi *.flv "
                                         "*.ts *.wmv *.mpeg *.mpg *.asf)")});
    EXPECT_EQ(d->fileMode(), QFileDialog::ExistingFiles);
    EXPECT_EQ(d->parentWidget(), nullptr);
    EXPECT_EQ(d->windowModality(), Qt::NonModal);

    if (r.accept) {
      d->setDirectory(QString::fromStdString(folder));
      auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      // Quoted names in the file-name field select all three files at once. The expected names
      // show that two.txt yields no task.
      edit->setText(QStringLiteral("\"one.mp4\" \"two.txt\" \"three.mkv\""));
      static_cast<QDialog*>(d.data())->accept();  // QFileDialog's own is protected
    } else {
      d->reject();
    }
    ASSERT_TRUE(PumpUntil([&] { return got.has_value() && d.isNull(); })) << r.name;
    EXPECT_TRUE(*got) << r.name << ": " << got->error().Text();
    EXPECT_EQ(Names(Tasks(*a)), r.wantNames) << r.name;
  }
  a->shutdown();
}

// The dialog does not keep the program alive: closing the main window ends
// the event loop while the dialog is open. The application's quit closes the
// dialog too, which answers as a cancellation: no error, no task.
TEST(Facade, ClosingTheWindowEndsTheLoopWhileTheFileDialogIsOpen) {
  app_testing::UserDirs dirs;
  auto a = app::newApp(DeadStsURL(), app::nativeFilePicker());
  QWidget window;
  window.show();
  std::optional<base::Status> got;
  a->PickAndAddVideos([&](base::Status st) { got = st; });
  ASSERT_TRUE(PumpUntil([] { return OpenFileDialog() != nullptr; }));
  QPointer<QFileDialog> d = OpenFileDialog();

  bool lastWindowClosed = false;
  auto conn =
      QObject::connect(qApp, &QGuiApplication::lastWindowClosed, [&] { lastWindowClosed = true; });
  // Closing at the first turn of the loop, after exec has started, means the close itself must end
  // the loop.
  QTimer::singleShot(0, &window, [&] { window.close(); });
  // Only a safeguard against a hang; the loop must end through the close.
  QTimer guard;
  guard.setSingleShot(true);
  bool guardFired = false;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    guardFired = true;
    QCoreApplication::quit();
  });
  guard.start(std::chrono::minutes(1));
  // Returns once the loop quits. If the guard fired instead, the open dialog held the loop.
  QCoreApplication::exec();
  QObject::disconnect(conn);
  EXPECT_FALSE(guardFired) << "the open dialog kept the event loop running";
  EXPECT_TRUE(lastWindowClosed);
  a->shutdown();
  app_testing::Drain();
  // After shutdown and a drain the dialog is deleted, and its callback has run with success and
  // added no task.
  EXPECT_TRUE(d.isNull());
  ASSERT_TRUE(got.has_value());
  EXPECT_TRUE(*got) << got->error().Text();
  EXPECT_TRUE(Tasks(*a).empty());
}

// A video travels from a drop to a stored object through the facade: the
// real extractor, the credentials stand-in and the OSS stand-in, with the
// window repainted by the bridge on the way.
TEST(Facade, AWholeRunEndsDone) {
  app_testing::UserDirs dirs;
  const std::string video = dirs.tmp() + "/假期 Clip.mp4";
  // Makes a two-second 320x180 H.264 clip from ffmpeg's test source, using the ffmpeg the build
  // names, with both input and output limited to one thread.
  auto made = base::RunProcess(base::Context::Background(),
                               {BRISQUEL_TEST_FFMPEG,
                                {"-v", "error", "-y", "-threads", "1", "-f", "lavfi", "-i",
                                 "testsrc2=size=320x180:rate=25:duration=2", "-threads", "1",
                                 "-c:v", "libx264", "-pix_fmt", "yuv420p", video}});
  // On failure the message shows ffmpeg's stderr, or the error text if the process could not run.
  ASSERT_TRUE(made && made->exitCode == 0) << (made ? made->stderrText : made.error().Text());

  testing_support::OssStack stack;
  ASSERT_TRUE(stack.ok());
  // Credentials come from the stack's own service, so the upload goes to its object store.
  auto a = app::newApp(stack.CredentialsURL(), FakePicker(base::Canceled()));
  auto m = ui::NewMainUI({});
  a->Bridge().Attach(m.get());
  a->HandleDroppedPaths({video});
  // Waits for either final state, so a failed run ends the wait early and the next check prints
  // its error.
  ASSERT_TRUE(PumpUntil([&] {
    auto tasks = Tasks(*a);
    return tasks.size() == 1 &&
           (tasks[0].Status == task::StatusDone || tasks[0].Status == task::StatusFailed);
  }));
  const task::Task t = Tasks(*a)[0];
  EXPECT_EQ(t.Status, task::StatusDone) << t.Error;
  EXPECT_EQ(t.Progress, 100);
  // The task name drops the extension and keeps the space and the non-ASCII characters.
  EXPECT_EQ(t.VideoName, "假期 Clip");
  // The task reads "done" before its last event is out; the window follows that event.
  EXPECT_TRUE(PumpUntil([&] { return m->statDone->text() == "1"; }));
  EXPECT_EQ(m->statTotal->text(), "1");

  // The expected key comes from the same template rendering, fed the stack's prefix and the task
  // name.
  const std::string key =
      task::renderKey("{prefix}/{name}.zip", testing_support::OssStack::kKeyPrefix, t.VideoName);
  // The stand-in's object lookup takes ASCII keys only; its request log shows the store.
  const auto puts = stack.Log("PutObject");
  // Exactly one upload, to that key, answered 200 with a non-empty body.
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].key, key);
  EXPECT_EQ(puts[0].status, 200);
  EXPECT_GT(puts[0].bodySize, 0);
  a->shutdown();
  app_testing::Drain();
}

}  // namespace
