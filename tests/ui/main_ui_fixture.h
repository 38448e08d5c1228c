// The window content as the program shows it, for the tests of the content:
// a 960x640 window around a MainUI whose handlers record their calls, and
// the helpers those tests share.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "qt_app_environment.h"
#include "ui/main_ui.h"

namespace ui {

inline const QColor kLightC(0xE7, 0xE9, 0xEE);
inline const QColor kGreyC(0x8A, 0x8F, 0x9B);
inline const QColor kGreenC(0x3E, 0xCF, 0x8E);
inline const QColor kRedC(0xFF, 0x6B, 0x6B);
inline const QColor kBlueC(0x4F, 0x8C, 0xFF);
inline const QColor kYellowC(0xFF, 0xC8, 0x57);
inline const QColor kLineC(0x34, 0x36, 0x3F);
inline const QString kEmptyText = QStringLiteral("还没有任务，把视频拖进上方区域开始");

inline QColor textColour(const QWidget* w) {
  return w->palette().color(QPalette::WindowText);
}

// The first descendant of the given C++ type. (The window's own widget
// classes carry no meta-object, so findChild cannot tell them apart.)
template <typename T>
T* find(const QObject* parent) {
  for (QWidget* w : parent->findChildren<QWidget*>()) {
    if (auto* t = dynamic_cast<T*>(w)) return t;
  }
  return nullptr;
}

inline task::Task makeTask(std::string id, std::string name, task::Status status,
                           std::int64_t progress, std::string stage = "", std::string error = "") {
  task::Task t;
  t.ID = std::move(id);
  t.VideoName = std::move(name);
  t.Status = std::move(status);
  t.Progress = progress;
  t.Stage = std::move(stage);
  t.Error = std::move(error);
  return t;
}

// The content shown in a 960x640 window, as the program shows it.
class MainUITest : public ::testing::Test {
 protected:
  void SetUp() override {
    Handlers handlers;
    handlers.OnPick = [this] { ++picks; };
    handlers.OnExportFailed = [this] { calls.push_back("export"); };
    handlers.OnClear = [this] { calls.push_back("clear"); };
    handlers.OnSettings = [this] { calls.push_back("settings"); };
    handlers.OnRetry = [this](const std::string& id) { calls.push_back("retry " + id); };
    handlers.OnRemove = [this](const std::string& id) { calls.push_back("remove " + id); };
    m = NewMainUI(std::move(handlers));
    window = std::make_unique<QWidget>();
    auto* fill = new QVBoxLayout(window.get());
    fill->setContentsMargins(0, 0, 0, 0);
    fill->addWidget(m->Root);
    window->resize(960, 640);
    window->show();
    settle();
  }
  void TearDown() override {
    window.reset();  // takes the content with it
    m.reset();
  }

  // Lets posted work, deferred deletions and layouts run.
  static void settle() {
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCoreApplication::processEvents();
    }
  }

  std::vector<QWidget*> rowWidgets() const {
    std::vector<QWidget*> out;
    for (int i = 0; i < m->rows->count(); ++i) out.push_back(m->rows->widgetAt(i));
    return out;
  }
  QStringList statTexts() const {
    return {m->statTotal->text(), m->statDone->text(), m->statFailed->text(), m->statActive->text(),
            m->statPending->text()};
  }
  QScrollArea* list() const { return m->Root->findChild<QScrollArea*>(); }

  std::unique_ptr<MainUI> m;
  std::unique_ptr<QWidget> window;
  int picks = 0;
  std::vector<std::string> calls;
};

}  // namespace ui
