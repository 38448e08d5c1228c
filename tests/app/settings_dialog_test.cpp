// The settings dialog driven as a user would, offscreen.
#include "app/settings_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <string>

#include "app/app.h"
#include "app_testing.h"
#include "config/config.h"
#include "support/temp_env.h"

namespace {

using app_testing::ToastTexts;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The settings the file holds when each test starts.
config::Data Stored() {
  // Upload has no entry in the dialog, so every save must keep these values; the save table's
  // expected Data starts from this function for that reason.
  config::Data d;
  d.Concurrency = 3;
  d.Output = {1280, 85};
  d.Upload = {50, 8, 4};
  return d;
}

// The open dialog and its parts, found the way a user sees them.
struct Dialog {
  // A QPointer turns null once the dialog object is deleted, which is how the tests tell that a
  // button or Escape destroyed the dialog rather than only hiding it.
  QPointer<QDialog> dialog;
  QStringList labels;
  QList<QLineEdit*> entries;
  QPushButton* save = nullptr;
  QPushButton* cancel = nullptr;
};

Dialog FindDialog(QWidget& parent) {
  Dialog d;
  // findChildren searches recursively, and the last visible QDialog wins, so any hidden dialog
  // left from earlier is ignored.
  for (QDialog* candidate : parent.findChildren<QDialog*>()) {
    if (candidate->isVisible()) d.dialog = candidate;
  }
  // With no dialog, the lists stay empty and the buttons stay null, so the callers' ASSERTs fail
  // instead of dereferencing anything.
  if (!d.dialog) return d;
  auto* form = d.dialog->findChild<QFormLayout*>();
  if (form) {
    for (int row = 0; row < form->rowCount(); ++row) {
      QLayoutItem* label = form->itemAt(row, QFormLayout::LabelRole);
      QLayoutItem* field = form->itemAt(row, QFormLayout::FieldRole);
      // Labels and entries are collected independently, so a row whose widgets are of other types
      // leaves the two lists out of step; Run catches that by checking both the label list and the
      // entry count.
      if (!label || !field) continue;
      if (auto* l = qobject_cast<QLabel*>(label->widget())) d.labels << l->text();
      if (auto* e = qobject_cast<QLineEdit*>(field->widget())) d.entries << e;
    }
  }
  for (QPushButton* b : d.dialog->findChildren<QPushButton*>()) {
    // Buttons are matched only by their visible text, so renaming them leaves these pointers null
    // and makes Run's ASSERT fail.
    if (b->text() == QStringLiteral("保存")) d.save = b;
    if (b->text() == QStringLiteral("取消")) d.cancel = b;
  }
  return d;
}

// Key presses that carry the text, one character each, as a keyboard or an
// input method delivers them (QTest's key helpers know ASCII only).
void TypeText(QWidget* w, const QString& text) {
  // Iterating a QString yields UTF-16 units, so each character of the wide-space and full-width
  // cases, all within the BMP, arrives as one press/release pair carrying its text.
  for (QChar ch : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(w, &release);
  }
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The file is written before newApp so the app loads it at construction; the ASSERT confirms
    // that it did.
    WriteFile(app_testing::ConfigPath(), config::encode(Stored()));
    app_ = app::newApp(app_testing::DeadStsURL(), app_testing::FakePicker(base::Canceled()));
    ASSERT_EQ(app_->GetConfig(), Stored());
    window_.resize(960, 640);
    window_.show();
  }
  void TearDown() override {
    app_->shutdown();
    app_testing::Drain();
  }

  // Opens the dialog, checks its form, types the texts and presses the button.
  void Run(const QString& concurrency, const QString& longEdge, const QString& quality, bool save) {
    // showSettings returns with the dialog still open, so FindDialog can find it at once.
    app::showSettings(&window_, *app_, *ui_);
    Dialog d = FindDialog(window_);
    ASSERT_TRUE(d.dialog);
    EXPECT_EQ(d.dialog->windowTitle(), QStringLiteral("设置"));
    EXPECT_EQ(d.dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(d.dialog->parentWidget(), &window_);
    ASSERT_EQ(d.labels, (QStringList{QStringLiteral("并发任务数"), QStringLiteral("图片长边像素"),
                                     QStringLiteral("JPG 质量 (1-100)")}));
    ASSERT_EQ(d.entries.size(), 3);
    ASSERT_TRUE(d.save && d.cancel);
    const config::Data now = app_->GetConfig();
    EXPECT_EQ(d.entries[0]->text(), QString::number(now.Concurrency));
    EXPECT_EQ(d.entries[1]->text(), QString::number(now.Output.LongEdge));
    EXPECT_EQ(d.entries[2]->text(), QString::number(now.Output.JpgQuality));
    // No toast exists before the button press, so the later toast checks see only what the save
    // produced.
    EXPECT_TRUE(ToastTexts(*ui_).isEmpty());

    const QString texts[3] = {concurrency, longEdge, quality};
    for (int i = 0; i < 3; ++i) {
      // Select-all plus Delete clears the prefilled value, and the ASSERT after typing proves that
      // the entry holds exactly the raw text, so the expected values test only how the save parses
      // it.
      d.entries[i]->selectAll();
      QTest::keyClick(d.entries[i], Qt::Key_Delete);
      TypeText(d.entries[i], texts[i]);
      ASSERT_EQ(d.entries[i]->text(), texts[i]);
    }
    QTest::mouseClick(save ? d.save : d.cancel, Qt::LeftButton);
    // Draining lets the deferred deletion run; without it the QPointer would still be set.
    app_testing::Drain();
    EXPECT_TRUE(d.dialog.isNull()) << "the dialog stays after its button";
  }

  app_testing::UserDirs dirs_;
  std::unique_ptr<app::App> app_;
  QWidget window_;
  std::unique_ptr<ui::MainUI> ui_ = ui::NewMainUI({});
};

// name becomes the test-name suffix through the lambda below, so it must stay a valid gtest name
// made of letters, digits and underscores.
struct SaveCase {
  const char* name;
  const char* concurrency;
  const char* longEdge;
  const char* quality;
  std::int64_t wantConcurrency, wantLongEdge, wantQuality;
};

class SettingsSave : public SettingsDialogTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SettingsSave, StoresTheTypedValuesAndToasts) {
  const SaveCase& c = GetParam();
  Run(QString::fromUtf8(c.concurrency), QString::fromUtf8(c.longEdge), QString::fromUtf8(c.quality),
      /*save=*/true);
  // Only Concurrency and Output are replaced, so the whole-Data comparison also checks that Upload
  // survived.
  config::Data want = Stored();
  want.Concurrency = c.wantConcurrency;
  want.Output = {c.wantLongEdge, c.wantQuality};
  EXPECT_EQ(app_->GetConfig(), want);
  EXPECT_EQ(ReadFile(app_testing::ConfigPath()), config::encode(want));
  EXPECT_EQ(ToastTexts(*ui_), QStringList{QStringLiteral("设置已保存")});
}

// Concurrency below 1 is stored as 2 ("-3" and "0" become 2), while 100 is kept; long edge and
// quality are stored as typed, even 0, -1 and 500. Surrounding ASCII spaces, ideographic spaces
// and no-break spaces, a plus sign and leading zeros are accepted ("007" gives 7). Letters,
// decimals, commas, empty text, full-width digits and a 20-digit overflow each leave that field at
// its stored value.
INSTANTIATE_TEST_SUITE_P(
    Table, SettingsSave,
    ::testing::Values(SaveCase{"no_change", "3", "1280", "85", 3, 1280, 85},
                      SaveCase{"concurrency_minus_three", "-3", "1280", "85", 2, 1280, 85},
                      SaveCase{"concurrency_zero", "0", "1280", "85", 2, 1280, 85},
                      SaveCase{"concurrency_hundred", "100", "1280", "85", 100, 1280, 85},
                      SaveCase{"long_edge_zero", "3", "0", "85", 3, 0, 85},
                      SaveCase{"quality_as_typed", "3", "1280", "500", 3, 1280, 500},
                      SaveCase{"quality_zero", "3", "-1", "0", 3, -1, 0},
                      SaveCase{"spaces_sign_zeros", " 8 ", "+8", "007", 8, 8, 7},
                      SaveCase{"wide_spaces", "\u30008\u3000", "\u00A0640", "90\u00A0", 8, 640, 90},
                      SaveCase{"not_integers", "abc", "12.5", "1,000", 3, 1280, 85},
                      SaveCase{"empty_and_full_width", "", "\uFF11\uFF12", "99999999999999999999",
                               3, 1280, 85}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(SettingsDialogTest, CancelChangesNothingAndToastsNothing) {
  const std::string before = ReadFile(app_testing::ConfigPath());
  Run("9", "10", "11", /*save=*/false);
  EXPECT_EQ(app_->GetConfig(), Stored());
  // The raw bytes are compared with those read before the run, so even a rewrite with the same
  // content would not be allowed to change the file.
  EXPECT_EQ(ReadFile(app_testing::ConfigPath()), before);
  EXPECT_TRUE(ToastTexts(*ui_).isEmpty());
}

TEST_F(SettingsDialogTest, EscapeIsACancel) {
  app::showSettings(&window_, *app_, *ui_);
  Dialog d = FindDialog(window_);
  ASSERT_TRUE(d.dialog && d.entries.size() == 3);
  d.entries[0]->setText("9");
  // The key goes to the dialog itself, and setText is enough here because the entered value must
  // be discarded anyway.
  QTest::keyClick(d.dialog, Qt::Key_Escape);
  app_testing::Drain();
  EXPECT_TRUE(d.dialog.isNull());
  EXPECT_EQ(app_->GetConfig(), Stored());
  EXPECT_TRUE(ToastTexts(*ui_).isEmpty());
}

TEST_F(SettingsDialogTest, ShowSettingsReturnsWithTheDialogOpen) {
  app::showSettings(&window_, *app_, *ui_);
  Dialog d = FindDialog(window_);
  ASSERT_TRUE(d.dialog);
  EXPECT_TRUE(d.dialog->isVisible());
  // The window still takes its own events meanwhile.
  int ran = 0;
  // A zero-delay timer on the window fires during Drain only if the window still gets events while
  // the window-modal dialog is up, and ran checks that it fired exactly once.
  QTimer::singleShot(0, &window_, [&] { ++ran; });
  app_testing::Drain();
  EXPECT_EQ(ran, 1);
  EXPECT_TRUE(d.dialog->isVisible());
  // Closing the dialog here keeps it from outliving the test into TearDown.
  d.dialog->reject();
  app_testing::Drain();
}

TEST_F(SettingsDialogTest, AFailedSaveToastsTheStoresErrorAndKeepsTheValues) {
  const std::string path = app_testing::ConfigPath();
  std::filesystem::remove(path);
  // A directory at the file's path makes the write fail.
  std::filesystem::create_directories(path);  // a folder where the file should be
  Run("4", "1280", "85", /*save=*/true);
  config::Data want = Stored();
  want.Concurrency = 4;
  // The in-memory settings keep the new value even though writing failed.
  EXPECT_EQ(app_->GetConfig(), want);
  // Saving again through the test peer yields the same failure, whose text the toast must carry
  // after its prefix.
  const base::Status again = app::AppTestPeer::Config(*app_).Save();
  ASSERT_FALSE(again);
  EXPECT_EQ(ToastTexts(*ui_), QStringList{QStringLiteral("保存失败：") +
                                          QString::fromStdString(again.error().Text())});
}

// Settings loaded as in-memory defaults save nowhere, and say so the same way.
TEST(SettingsDialog, DefaultsFromAnUndecodableFileSaveNowhereAndStillToast) {
  app_testing::UserDirs dirs;
  const std::string path = app_testing::ConfigPath();
  // The unclosed bracket makes the file undecodable, so the app falls back to DefaultData with an
  // empty Path.
  const std::string bytes = "concurrency: [\n";
  WriteFile(path, bytes);
  auto a = app::newApp(app_testing::DeadStsURL(), app_testing::FakePicker(base::Canceled()));
  ASSERT_EQ(a->GetConfig(), config::DefaultData());
  ASSERT_TRUE(app::AppTestPeer::Config(*a).Path().empty());
  auto m = ui::NewMainUI({});
  QWidget window;
  window.show();

  app::showSettings(&window, *a, *m);
  Dialog d = FindDialog(window);
  ASSERT_TRUE(d.dialog && d.entries.size() == 3 && d.save);
  d.entries[0]->setText("6");
  QTest::mouseClick(d.save, Qt::LeftButton);
  app_testing::Drain();
  config::Data want = config::DefaultData();
  want.Concurrency = 6;
  EXPECT_EQ(a->GetConfig(), want);
  // The file keeps its bytes, so the save wrote nowhere, yet the same toast as a successful save
  // appears.
  EXPECT_EQ(ReadFile(path), bytes);
  EXPECT_EQ(ToastTexts(*m), QStringList{QStringLiteral("设置已保存")});
  // This test has no fixture, so it shuts the app down and drains events itself.
  a->shutdown();
  app_testing::Drain();
}

}  // namespace
