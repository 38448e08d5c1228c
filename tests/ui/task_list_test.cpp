// The task list under real use: narrow windows, long lists, lists arriving
// faster than the window paints, and double clicks on the row buttons.
#include <gtest/gtest.h>

#include <QEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>
#include <string>
#include <thread>
#include <vector>

#include "main_ui_fixture.h"
#include "ui/file_cell.h"
#include "ui/progress_bar.h"
#include "ui/task_list.h"

namespace ui {
namespace {

// The five column heads, left to right.
std::vector<QLabel*> columnHeads(QWidget* root) {
  std::vector<QLabel*> heads;
  for (const char* name : {"文件", "状态", "进度", "阶段", "操作"}) {
    for (QLabel* l : root->findChildren<QLabel*>()) {
      if (l->text() == QString::fromUtf8(name) && l->font().pixelSize() == 12) heads.push_back(l);
    }
  }
  return heads;
}

// The five cells of a row, left to right.
std::vector<QWidget*> rowCells(QWidget* row) {
  return {find<fileCell>(row), row->findChild<QWidget*>("badge"), find<progressBar>(row),
          row->findChild<QLabel*>("stage"), row->findChild<QPushButton*>("remove")->parentWidget()};
}

// Counts the widgets that become children of one widget.
class childCounter : public QObject {
 public:
  explicit childCounter(QObject* watched) { watched->installEventFilter(this); }
  int added = 0;

 protected:
  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() == QEvent::ChildAdded) ++added;
    return false;
  }
};

TEST_F(MainUITest, AtTheNarrowestWidthEveryRowFitsUnderItsHeads) {
  // A new minimum width climbs the nested layouts one posted event a level.
  const auto settleLayouts = [] {
    for (int i = 0; i < 8; ++i) settle();
  };
  const std::string longStage = "正在等待上传凭证，请稍候（第 3 次重试，共 5 次）";
  const auto check = [&](int n) {
    SCOPED_TRACE(n);
    std::vector<task::Task> tasks;
    for (int i = 0; i < n; ++i) {
      const std::string id = std::to_string(i);
      tasks.push_back(i == 1 ? makeTask(id, "长名字的视频文件_" + id, "uploading", 100, longStage)
                             : makeTask(id, "v" + id, "failed", 100, "上传中 100%", "上传失败"));
    }
    m->SetTasks(tasks);
    settleLayouts();
    window->resize(200, 640);  // as narrow as the window lets itself be made
    settleLayouts();
    EXPECT_GT(window->width(), 200);
    EXPECT_EQ(list()->verticalScrollBar()->isVisible(), n > 10);
    const QRect view(QPoint(0, 0), list()->viewport()->size());
    const std::vector<QLabel*> heads = columnHeads(m->Root);
    ASSERT_EQ(heads.size(), 5u);
    for (int i = 0; i < n; ++i) {
      QWidget* row = m->rows->widgetAt(i);
      ASSERT_NE(row, nullptr);
      EXPECT_GE(row->width(), row->minimumSizeHint().width()) << i;
      EXPECT_LE(row->width(), view.width()) << i;
      const std::vector<QWidget*> cells = rowCells(row);
      for (std::size_t c = 0; c < cells.size(); ++c) {
        EXPECT_EQ(cells[c]->mapTo(m->Root, QPoint(0, 0)).x(),
                  heads[c]->mapTo(m->Root, QPoint(0, 0)).x())
            << "row " << i << " column " << c;
      }
      // The stage text whole, the remove button inside the list's view.
      auto* stage = row->findChild<QLabel*>("stage");
      EXPECT_GE(stage->width(), stage->sizeHint().width()) << i;
      auto* remove = row->findChild<QPushButton*>("remove");
      const QRect button(remove->mapTo(list()->viewport(), QPoint(0, 0)), remove->size());
      EXPECT_GE(button.left(), 0) << i;
      EXPECT_LE(button.right(), view.right()) << i;
    }
  };
  check(3);
  const int narrowest = window->width();
  check(40);  // the scroll bar takes its room, the rows keep theirs
  // A longer stage text makes the window wider; it never cuts the row.
  std::vector<task::Task> longer{
      makeTask("x", "x", "uploading", 10, longStage + longStage),
      makeTask("y", "y", "pending", 0, "等待中"),
  };
  m->SetTasks(longer);
  settleLayouts();
  EXPECT_GT(window->width(), narrowest);
  EXPECT_GE(m->rows->widgetAt(0)->width(), m->rows->widgetAt(0)->minimumSizeHint().width());
}

TEST_F(MainUITest, RowsSitWhereAStackOfEveryRowWouldPutThem) {
  // Texts whose glyphs come from other fonts, rows with and without error
  // lines, an empty name and status texts outside the seven: every row takes
  // the height it asks for, one padding below the one before it.
  std::vector<task::Task> tasks;
  const char* stages[] = {"等待中", "⚙ 设置 ✓", "上传中 100%", "", "emoji 🎞️", "预处理中"};
  const char* errors[] = {"", "上传失败", "", "鉴权失败：STS HTTP 500", "", ""};
  const char* statuses[] = {"pending", "failed", "uploading", "failed", "odd-status", "extracting"};
  for (int i = 0; i < 300; ++i) {
    tasks.push_back(makeTask("id" + std::to_string(i), i % 7 == 0 ? "" : "视频" + std::to_string(i),
                             statuses[i % 6], i % 101, stages[i % 6], errors[i % 6]));
  }
  m->SetTasks(tasks);
  settle();
  int y = 0;
  int widest = 0;
  for (int i = 0; i < m->rows->count(); ++i) {
    QWidget* row = m->rows->widgetAt(i);
    EXPECT_EQ(row->geometry(), QRect(0, y, m->rows->width(), row->sizeHint().height())) << i;
    y += row->sizeHint().height() + 4;
    widest = std::max(widest, row->minimumSizeHint().width());
  }
  EXPECT_EQ(m->rows->minimumSizeHint(), QSize(widest, y - 4));
  EXPECT_EQ(m->rows->height(), y - 4);
  EXPECT_EQ(list()->verticalScrollBar()->maximum(), y - 4 - list()->viewport()->height());
}

TEST_F(MainUITest, ALongListMakesRowsOnlyAsTheyScrollIntoView) {
  std::vector<task::Task> tasks;
  for (int i = 0; i < 2000; ++i) {
    tasks.push_back(makeTask("id" + std::to_string(i), "视频" + std::to_string(i),
                             i % 3 ? "done" : "pending", i % 3 ? 100 : 0,
                             i % 3 ? "完成" : "等待中"));
  }
  const auto madeRows = [&] {
    int made = 0;
    for (QWidget* w : m->rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (w->isVisible()) ++made;
    }
    return made;
  };
  m->SetTasks(tasks);
  settle();
  EXPECT_EQ(m->rows->count(), 2000);
  EXPECT_LT(madeRows(), 200);
  // What the view shows is drawn from the rows made for it, to the last row.
  QScrollBar* bar = list()->verticalScrollBar();
  for (int value : {bar->maximum() / 2, bar->maximum()}) {
    bar->setValue(value);
    settle();
    EXPECT_LT(madeRows(), 200);
    const QRect view(QPoint(0, 0), list()->viewport()->size());
    for (QWidget* row : m->rows->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      const QRect at(row->mapTo(list()->viewport(), QPoint(0, 0)), row->size());
      if (row->isVisible() && at.intersects(view)) {
        EXPECT_TRUE(find<fileCell>(row) != nullptr);
      }
    }
  }
  QWidget* last = m->rows->widgetAt(1999);
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(last->mapTo(list()->viewport(), QPoint(0, last->height())).y(),
            list()->viewport()->height());
  EXPECT_EQ(find<fileCell>(last)->name(), QStringLiteral("视频1999"));

  // Scrolled in the middle, the window looks as a new one scrolled there.
  bar->setValue(bar->maximum() / 3);
  settle();
  auto fresh = NewMainUI({});
  QWidget freshWindow;
  auto* fill = new QVBoxLayout(&freshWindow);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(fresh->Root);
  freshWindow.resize(window->size());
  freshWindow.show();
  fresh->SetTasks(tasks);
  settle();
  fresh->Root->findChild<QScrollArea*>()->verticalScrollBar()->setValue(bar->value());
  settle();
  EXPECT_TRUE(ui_testing::render(*m->Root) == ui_testing::render(*fresh->Root));
}

TEST_F(MainUITest, AListThatALaterCallReplacedIsNeverBuilt) {
  // A hundred lists from another thread while the GUI thread is busy: only
  // the last is built once the GUI thread comes back to its events.
  childCounter counter(m->rows);
  std::thread([&] {
    for (int i = 0; i < 100; ++i) {
      const std::string id = "list-" + std::to_string(i);
      m->SetTasks({makeTask(id, id, "pending", 0, "等待中")});
    }
  }).join();
  settle();
  ASSERT_EQ(m->rows->count(), 1);
  EXPECT_EQ(find<fileCell>(m->rows->widgetAt(0))->name(), QStringLiteral("list-99"));
  EXPECT_LE(counter.added, 4);  // the row, and what measuring it took
}

// Two presses and releases of the left button at the middle of target, so
// quick that the window system makes the second press a double click.
void doubleClick(QWidget& window, QWidget* target) {
  const QPoint at = target->mapTo(&window, target->rect().center());
  QTest::mouseDClick(window.windowHandle(), Qt::LeftButton, {}, at);
}

TEST_F(MainUITest, ADoubleClickActsOnlyOnTheRowItWasMeantFor) {
  struct Case {
    const char* name;
    const char* button;
    bool dropsTheRow;  // the handler takes the task out of the list
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"remove", "remove", true, {"remove a"}},
      {"retry", "retry", true, {"retry a"}},
      // A button that stays where it was takes both clicks.
      {"remove, row stays", "remove", false, {"remove a", "remove a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<task::Task> tasks{makeTask("a", "a", "failed", 10, "失败", "上传失败"),
                                  makeTask("b", "b", "failed", 10, "失败", "上传失败"),
                                  makeTask("c", "c", "failed", 10, "失败", "上传失败")};
    calls.clear();
    const auto drop = [&, c](const std::string& id) {
      if (!c.dropsTheRow) return;
      std::erase_if(tasks, [&](const task::Task& t) { return t.ID == id; });
      m->SetTasks(tasks);  // as the program repaints, inside the click
    };
    m->h.OnRemove = [&, drop](const std::string& id) {
      calls.push_back("remove " + id);
      drop(id);
    };
    m->h.OnRetry = [&, drop](const std::string& id) {
      calls.push_back("retry " + id);
      drop(id);
    };
    m->SetTasks(tasks);
    settle();
    doubleClick(*window, m->rows->widgetAt(0)->findChild<QPushButton*>(c.button));
    settle();
    EXPECT_EQ(calls, c.want);
  }
}

}  // namespace
}  // namespace ui
