#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "task/types.h"
#include "ui/task_list.h"

class QThread;

namespace ui {

// The six user callbacks the window content is built from. Any of them may be
// empty: its control then does nothing.
struct Handlers {
  std::function<void()> OnPick;                      // a tap on the drop zone
  std::function<void()> OnExportFailed;              // header button "导出失败"
  std::function<void()> OnClear;                     // header button "清空已完成"
  std::function<void()> OnSettings;                  // header button "⚙ 设置"
  std::function<void(const std::string&)> OnRetry;   // a failed row's retry button
  std::function<void(const std::string&)> OnRemove;  // a row's remove button
};

// The content of the program's one window: header with five counts and three
// buttons, the drop zone, the task panel with its scrolling rows, and the
// toast layer over all of it. Built on the GUI thread; the objects that change
// later are the five count texts, the rows and the toast cards.
class MainUI {
 public:
  ~MainUI();
  MainUI(const MainUI&) = delete;
  MainUI& operator=(const MainUI&) = delete;

  // The root of the content. It has no parent until the window takes it as
  // its content; a root that nobody took is deleted with the MainUI.
  QWidget* const Root;
  // A copy of the callbacks; a row button reads its handler when tapped.
  Handlers h;

  QLabel* statTotal = nullptr;
  QLabel* statDone = nullptr;
  QLabel* statFailed = nullptr;
  QLabel* statActive = nullptr;
  QLabel* statPending = nullptr;
  // The box of task rows inside the scrolling list.
  taskList* rows = nullptr;
  // The container of the toast cards, laid out by toastLayout.
  QWidget* toastLayer = nullptr;

  // Replaces every row and the five counts with the given list. May be called
  // from any thread: off the GUI thread the work is handed to the GUI thread
  // in call order, and the window ends showing the list of the last call.
  // Called on the GUI thread it works at once. Never waits for the GUI thread.
  void SetTasks(std::vector<task::Task> tasks);
  // Shows a card with the message for three seconds. Any thread, as SetTasks.
  void ShowToast(const std::string& message);

  // True on the thread the window content lives on.
  bool onGuiThread() const;

 private:
  friend std::unique_ptr<MainUI> NewMainUI(Handlers h);
  explicit MainUI(Handlers handlers);

  QWidget* buildHeader();
  QWidget* buildDropzone();
  QWidget* buildTaskPanel();
  taskRow* buildRow(const task::Task& t);
  void warmUpRows();
  void updateStats(const std::vector<task::Task>& tasks);
  void applyTasks(std::uint64_t seq, std::vector<task::Task> tasks);
  void applyPostedTasks();
  void showToastNow(const QString& message);

  // Runs fn on the GUI thread after the work posted before it, unless the
  // MainUI is gone by then.
  void post(std::function<void()> fn);
  // False once the content has been destroyed (the window took it and went).
  bool contentAlive() const { return !alive_.isNull(); }

  // Orders SetTasks calls: a list older than one already shown is skipped.
  std::atomic<std::uint64_t> lastCall_{0};
  std::uint64_t lastApplied_ = 0;  // GUI thread only
  // The newest list handed in off the GUI thread and not yet applied. A later
  // call replaces it unread: the GUI thread applies only the newest waiting
  // list, so a list that a newer one has overtaken is never built or held.
  std::mutex postedMu_;
  std::uint64_t postedSeq_ = 0;
  std::vector<task::Task> postedTasks_;
  bool postedPending_ = false;  // an apply is on its way to the GUI thread

  QThread* const guiThread_;
  // Context of the work posted to the GUI thread; deleting it drops that work.
  std::unique_ptr<QObject> poster_;
  QPointer<QWidget> alive_;  // Root, until something deletes it
  QIcon retryIcon_;
  QIcon removeIcon_;
};

// Builds the window content; call on the GUI thread with the application
// object alive.
std::unique_ptr<MainUI> NewMainUI(Handlers h);

// A rectangle filled #22232A with a 1-wide #34363F border and the given corner
// radius: the background of the drop zone, the task panel and toast cards.
QWidget* panelBG(float radius, QWidget* parent = nullptr);

// Badge text and colour of a task status; unknown statuses show themselves in grey.
QString statusLabel(const task::Status& status);
QColor statusColor(const task::Status& status);

// Decimal text without grouping.
QString itoa(std::int64_t value);

// A started one-shot timer that fires once when the duration has passed.
// Lives on the calling thread; the caller owns it.
std::unique_ptr<QTimer> timeAfter(std::chrono::nanoseconds duration);

}  // namespace ui
