// The window content on the offscreen platform: what the header, drop zone,
// task list and toasts show, what their controls call, and how lists arrive
// from other threads.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QThread>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "main_ui_fixture.h"
#include "qt_app_environment.h"
#include "ui/file_cell.h"
#include "ui/main_ui.h"
#include "ui/progress_bar.h"
#include "ui/tappable_box.h"
#include "ui/texts.h"

namespace ui {
namespace {

// Checks the state before any SetTasks call: every count reads zero, the row list and the toast
// layer are empty, and the toast layer lets mouse clicks pass through to the widgets under it.
TEST_F(MainUITest, RightAfterConstructionCountsReadZeroAndTheListIsBlank) {
  EXPECT_EQ(statTexts(), QStringList({"0", "0", "0", "0", "0"}));
  EXPECT_EQ(m->rows->count(), 0);
  EXPECT_EQ(m->toastLayer->layout()->count(), 0);
  // An empty toast layer must ask for no room, so it adds nothing to the size the window needs.
  EXPECT_EQ(m->toastLayer->minimumSizeHint(), QSize(0, 0));
  EXPECT_TRUE(m->toastLayer->testAttribute(Qt::WA_TransparentForMouseEvents));
  // The drop zone at least 140 high, then the 16-high gap between paddings,
  // and the task panel down to the padding at the bottom.
  auto* zone = find<tappableBox>(m->Root);
  ASSERT_NE(zone, nullptr);
  const QRect zoneRect(zone->mapTo(m->Root, QPoint(0, 0)), zone->size());
  EXPECT_EQ(zoneRect.height(), 140);
  QWidget* panel = list()->parentWidget();
  const QRect panelRect(panel->mapTo(m->Root, QPoint(0, 0)), panel->size());
  // bottom() is the last pixel inside the zone, so the panel's first pixel is bottom() + 1,
  // followed by 4 of zone padding, the 16-high gap and 4 of panel padding.
  EXPECT_EQ(panelRect.top(), zoneRect.bottom() + 1 + 4 + 16 + 4);
  // The panel's last pixel sits 4 above the window's bottom edge: 640 - 4 - 1 = 635.
  EXPECT_EQ(panelRect.bottom(), 640 - 4 - 1);
  EXPECT_EQ(panelRect.left(), zoneRect.left());
  // A 4-pixel margin on each side: 960 - 8 = 952 wide, with the same left edge as the drop zone.
  EXPECT_EQ(panelRect.width(), 960 - 8);
  // Nothing of the empty-list text before the first list.
  for (const QLabel* label : m->Root->findChildren<QLabel*>()) {
    EXPECT_NE(label->text(), kEmptyText);
  }
}

TEST_F(MainUITest, HeaderCountsHaveTheirLabelsColoursAndSizes) {
  struct Case {
    QLabel* value;
    QColor colour;
    const char* label;
  };
  // Each case pairs one count label with its colour and the caption expected beneath it. The array
  // order is the expected left-to-right order in the header.
  const Case cases[] = {{m->statTotal, kLightC, "总数"},
                        {m->statDone, kGreenC, "完成"},
                        {m->statFailed, kRedC, "失败"},
                        {m->statActive, kBlueC, "进行中"},
                        {m->statPending, kGreyC, "待处理"}};
  int lastX = -1;
  for (const Case& c : cases) {
    ASSERT_NE(c.value, nullptr) << c.label;
    EXPECT_EQ(textColour(c.value), c.colour) << c.label;
    EXPECT_EQ(c.value->font().pixelSize(), 22);
    EXPECT_EQ(c.value->alignment(), Qt::AlignCenter);
    // The label is the value's sibling under it.
    QLabel* label = nullptr;
    // findChildren searches recursively and the last label that is not the value wins. The test
    // therefore relies on the value's parent holding just the value and its caption.
    for (QLabel* l : c.value->parentWidget()->findChildren<QLabel*>()) {
      if (l != c.value) label = l;
    }
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8(c.label));
    EXPECT_EQ(textColour(label), kGreyC);
    EXPECT_EQ(label->font().pixelSize(), 11);
    EXPECT_GT(label->y(), c.value->y());
    // Left to right in this order, at the left edge of the header.
    const int x = c.value->mapTo(m->Root, QPoint(0, 0)).x();
    // x must grow strictly, so two counts placed at the same spot fail the test as well.
    EXPECT_GT(x, lastX);
    lastX = x;
  }
  // The first count's container starts within 10 pixels of Root's left edge.
  EXPECT_LT(m->statTotal->parentWidget()->mapTo(m->Root, QPoint(0, 0)).x(), 10);
}

// Three labels show the same digits at 22 pixels: one in the application font, one in the count's
// font and one in synthetic bold. The count must render pixel for pixel like the first.
TEST_F(MainUITest, CountValuesUseTheEmbeddedFaceAsItIs) {
  // Drawn with the face's own weight, the value looks exactly like regular
  // text of the same size; Qt's synthetic bold would draw it heavier.
  QFont regular = QApplication::font();
  regular.setPixelSize(22);
  QLabel asItIs(QStringLiteral("128"));
  asItIs.setFont(regular);
  QLabel value(QStringLiteral("128"));
  value.setFont(m->statTotal->font());
  QLabel synthetic(QStringLiteral("128"));
  QFont bold = regular;
  bold.setBold(true);
  synthetic.setFont(bold);
  for (QLabel* l : {&asItIs, &value, &synthetic}) l->resize(80, 40);
  const QImage want = ui_testing::render(asItIs);
  EXPECT_EQ(ui_testing::render(value), want);
  // This check proves the render comparison can tell the two weights apart, so the equality above
  // is meaningful.
  EXPECT_NE(ui_testing::render(synthetic), want);  // the fault this guards against shows
  EXPECT_EQ(QFontInfo(m->statTotal->font()).family(), QFontInfo(regular).family());
  EXPECT_EQ(m->statTotal->font().weight(), QFont::Medium);  // the face's own weight
}

TEST_F(MainUITest, HeaderButtonsCallTheirHandlers) {
  std::vector<std::string> want;
  // Each button text is paired with the record its handler pushes. want grows in click order, so
  // the final comparison checks both the order and that each click produced exactly one call.
  for (const auto& [text, call] :
       std::vector<std::pair<QString, std::string>>{{QStringLiteral("导出失败"), "export"},
                                                    {QStringLiteral("清空已完成"), "clear"},
                                                    {QStringLiteral("⚙ 设置"), "settings"}}) {
    QPushButton* button = nullptr;
    // If two buttons share a text, the last one found is the one clicked.
    for (QPushButton* b : m->Root->findChildren<QPushButton*>()) {
      if (b->text() == text) button = b;
    }
    ASSERT_NE(button, nullptr) << text.toStdString();
    EXPECT_TRUE(button->isFlat());
    EXPECT_TRUE(button->isEnabled());
    EXPECT_TRUE(button->icon().isNull());
    // At the right edge of the window.
    EXPECT_GT(button->mapTo(m->Root, QPoint(0, 0)).x(), 600);
    QTest::mouseClick(button, Qt::LeftButton);
    want.push_back(call);
  }
  EXPECT_EQ(calls, want);
}

TEST_F(MainUITest, DropZoneTapAnywhereCallsOnPickOnce) {
  auto* zone = find<tappableBox>(m->Root);
  ASSERT_NE(zone, nullptr);
  EXPECT_GE(zone->height(), 140);
  // The box itself and each of its three labels are click targets. A click on a label must reach
  // the box's pick action, neither swallowed nor counted twice.
  std::vector<QWidget*> targets{zone};
  for (const char* text :
       {"⬇", "把视频文件拖到这里，或点击选择", "支持 mp4 / mov / mkv / avi / flv / webm 等"}) {
    QLabel* found = nullptr;
    for (QLabel* l : zone->findChildren<QLabel*>()) {
      if (l->text() == QString::fromUtf8(text)) found = l;
    }
    ASSERT_NE(found, nullptr) << text;
    targets.push_back(found);
  }
  for (QWidget* target : targets) {
    const int before = picks;
    // The box's corner is bare background; each text is hit in its middle.
    const QPoint at = target == zone ? QPoint(20, 10) : target->rect().center();
    QTest::mouseClick(target, Qt::LeftButton, {}, at);
    // picks must rise by exactly one per click; the class name in the message tells which target
    // failed.
    EXPECT_EQ(picks, before + 1) << target->metaObject()->className();
  }
}

TEST_F(MainUITest, EmptyListShowsTheEmptyText) {
  // One list first, then an empty one, so the test covers the change back to empty and not only
  // the fresh state.
  m->SetTasks({makeTask("a", "x", task::StatusDone, 100)});
  m->SetTasks({});
  settle();
  // The empty-list text takes the single slot in rows, and it does not count as a task.
  ASSERT_EQ(m->rows->count(), 1);
  auto* label = qobject_cast<QLabel*>(m->rows->widgetAt(0));
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), kEmptyText);
  EXPECT_EQ(textColour(label), kGreyC);
  EXPECT_EQ(label->font().pixelSize(), 14);
  EXPECT_FALSE(label->font().bold());
  EXPECT_TRUE(label->alignment() & Qt::AlignHCenter);
  EXPECT_EQ(statTexts(), QStringList({"0", "0", "0", "0", "0"}));
}

// One task per status, updated in place under the same identifier. Each case checks the badge text
// and colour, the bar fill, the retry button and the counts.
TEST_F(MainUITest, EachStatusShowsItsBadgeBarButtonsAndCount) {
  struct Case {
    task::Status status;
    QString badge;
    QColor badgeColour;
    QColor fill;
    bool retry;
    QStringList counts;  // total, done, failed, active, pending
  };
  // Known active statuses count as active. "canceled" counts as pending but has its own yellow
  // badge. Any other text, including "Done" with a capital letter and the empty string, shows as
  // raw grey badge text and counts as pending.
  const Case cases[] = {
      {"pending", "待处理", kGreyC, kBlueC, false, {"1", "0", "0", "0", "1"}},
      {"extracting", "预处理", kBlueC, kBlueC, false, {"1", "0", "0", "1", "0"}},
      {"zipping", "打包中", kBlueC, kBlueC, false, {"1", "0", "0", "1", "0"}},
      {"uploading", "上传中", kBlueC, kBlueC, false, {"1", "0", "0", "1", "0"}},
      {"done", "完成", kGreenC, kGreenC, false, {"1", "1", "0", "0", "0"}},
      {"failed", "失败", kRedC, kRedC, true, {"1", "0", "1", "0", "0"}},
      {"canceled", "已取消", kYellowC, kBlueC, false, {"1", "0", "0", "0", "1"}},
      {"Done", "Done", kGreyC, kBlueC, false, {"1", "0", "0", "0", "1"}},
      {"paused", "paused", kGreyC, kBlueC, false, {"1", "0", "0", "0", "1"}},
      {"", "", kGreyC, kBlueC, false, {"1", "0", "0", "0", "1"}},
  };
  for (const Case& c : cases) {
    // Adds the status to the message of every failure inside this iteration.
    SCOPED_TRACE("status \"" + c.status + "\"");
    EXPECT_EQ(statusLabel(c.status), c.badge);
    EXPECT_EQ(statusColor(c.status), c.badgeColour);
    // The identifier stays "id-1" in every iteration, so each list changes the status of a task
    // already shown. The row must follow the new status.
    m->SetTasks({makeTask("id-1", "clip", c.status, 40, "阶段文字")});
    settle();
    const auto rows = rowWidgets();
    ASSERT_EQ(rows.size(), 1u);
    QWidget* badge = rows[0]->findChild<QWidget*>(QStringLiteral("badge"));
    ASSERT_NE(badge, nullptr);
    auto* badgeText = badge->findChild<QLabel*>();
    ASSERT_NE(badgeText, nullptr);
    EXPECT_EQ(badgeText->text(), c.badge);
    EXPECT_EQ(textColour(badgeText), c.badgeColour);
    auto* bar = find<progressBar>(rows[0]);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->fill, c.fill);
    // A progress of 40 shows as a bar value of 40 / 100 = 0.4.
    EXPECT_FLOAT_EQ(bar->value, 0.4f);
    // Only a failed task gets a retry button; every status gets a remove button.
    EXPECT_EQ(rows[0]->findChild<QPushButton*>(QStringLiteral("retry")) != nullptr, c.retry);
    EXPECT_NE(rows[0]->findChild<QPushButton*>(QStringLiteral("remove")), nullptr);
    auto* stage = rows[0]->findChild<QLabel*>(QStringLiteral("stage"));
    ASSERT_NE(stage, nullptr);
    EXPECT_EQ(stage->text(), QStringLiteral("阶段文字"));
    EXPECT_EQ(textColour(stage), kGreyC);
    EXPECT_EQ(stage->font().pixelSize(), 12);
    EXPECT_EQ(statTexts(), c.counts);
  }
}

// Nine tasks with mixed statuses. Rows must keep the list's order and each count must add up.
TEST_F(MainUITest, RowsFollowTheListOrderAndCountsAddUp) {
  std::vector<task::Task> tasks;
  const char* statuses[] = {"done",    "pending", "failed", "uploading", "canceled",
                            "zipping", "done",    "weird",  "extracting"};
  for (int i = 0; i < 9; ++i) {
    tasks.push_back(
        makeTask("id-" + std::to_string(i), "video " + std::to_string(i), statuses[i], i * 10));
  }
  m->SetTasks(tasks);
  settle();
  const auto rows = rowWidgets();
  ASSERT_EQ(rows.size(), tasks.size());
  int lastY = -1;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* cell = find<fileCell>(rows[i]);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->name(), QString::fromStdString(tasks[i].VideoName));
    // Strictly growing y shows the rows are stacked top to bottom in list order.
    EXPECT_GT(rows[i]->y(), lastY);
    lastY = rows[i]->y();
  }
  // Worked count: done appears twice; failed once; uploading, zipping and extracting make 3
  // active; pending, canceled and "weird" make 3 pending; 9 in total.
  EXPECT_EQ(statTexts(), QStringList({"9", "2", "1", "3", "3"}));
}

TEST_F(MainUITest, EachListLooksExactlyAsIfBuiltFromNothing) {
  // Rows of unchanged tasks are kept and a moved bar or stage text is put in
  // place; whatever was shown before, the window must look as a fresh one
  // given the same list, pixel for pixel.
  const auto upload = [](int pct) {
    return makeTask("b", "b.mp4", "uploading", pct, "上传中 " + std::to_string(pct) + "%");
  };
  const task::Task a = makeTask("a", "a.mp4", "pending", 0, "等待中");
  const task::Task c = makeTask("c", "c.mp4", "failed", 30, "失败", "网络连接超时");
  const task::Task d = makeTask("d", "d.mp4", "done", 100, "完成");
  // Each list changes one kind of thing from the one before: progress and stage, stage only,
  // statuses, reorder with a removal, a repeated identifier, empty, and back to the first list.
  const std::vector<std::vector<task::Task>> lists = {
      {a, upload(10), c, d},
      {a, upload(20), c, d},                                              // progress and stage
      {a, upload(20), c, makeTask("d", "d.mp4", "done", 100, "已完成")},  // stage only
      {a, makeTask("b", "b.mp4", "done", 100, "完成"),
       makeTask("c", "c.mp4", "pending", 0, "等待中"), d},         // statuses
      {d, a, upload(50)},                                          // reordered, one gone
      {a, makeTask("a", "other.mp4", "pending", 0, "等待中"), d},  // a repeated identifier
      {},
      {a, upload(10), c, d},
  };
  // The reference content has default handlers because its buttons are never clicked.
  auto fresh = NewMainUI({});
  QWidget freshWindow;
  auto* fill = new QVBoxLayout(&freshWindow);
  fill->setContentsMargins(0, 0, 0, 0);
  fill->addWidget(fresh->Root);
  freshWindow.resize(960, 640);
  freshWindow.show();
  for (std::size_t i = 0; i < lists.size(); ++i) {
    SCOPED_TRACE(i);
    m->SetTasks(lists[i]);
    settle();
    // A new content for every list: nothing carried over.
    fresh = NewMainUI({});
    // takeAt removes the old Root's layout item and delete frees only that item. The new Root then
    // becomes the layout's single widget.
    delete fill->takeAt(0);
    fill->addWidget(fresh->Root);
    fresh->SetTasks(lists[i]);
    settle();
    // The rows, counts and each row's geometry are compared first, so a layout difference is
    // reported before the whole-image comparison.
    ASSERT_EQ(m->rows->count(), fresh->rows->count());
    EXPECT_EQ(statTexts(), (QStringList{fresh->statTotal->text(), fresh->statDone->text(),
                                        fresh->statFailed->text(), fresh->statActive->text(),
                                        fresh->statPending->text()}));
    for (int r = 0; r < m->rows->count(); ++r) {
      EXPECT_EQ(m->rows->widgetAt(r)->geometry(), fresh->rows->widgetAt(r)->geometry());
    }
    // The whole content is rendered and compared as images, so a leftover from an earlier list
    // shows up even where the geometry matches.
    EXPECT_TRUE(ui_testing::render(*m->Root) == ui_testing::render(*fresh->Root));
  }
  // The buttons of a kept row act for their task.
  m->SetTasks({c, d});
  settle();
  m->SetTasks({c, makeTask("d", "d.mp4", "done", 100, "完成了")});
  settle();
  // Retry exists only on the failed task c in row 0; remove is clicked on d in row 1.
  QTest::mouseClick(rowWidgets()[0]->findChild<QPushButton*>("retry"), Qt::LeftButton);
  QTest::mouseClick(rowWidgets()[1]->findChild<QPushButton*>("remove"), Qt::LeftButton);
  EXPECT_EQ(calls, (std::vector<std::string>{"retry c", "remove d"}));
}

TEST_F(MainUITest, ProgressOutsideTheRangeShowsAnEmptyOrFullBar) {
  // -20 and 250 lie outside 0..100 and must come out as a bar value of exactly 0 and exactly 1.
  // Both values are exact in float, so a plain equality check works.
  m->SetTasks({makeTask("a", "a", "uploading", -20), makeTask("b", "b", "uploading", 250)});
  settle();
  const auto rows = rowWidgets();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(find<progressBar>(rows[0])->value, 0.0f);
  EXPECT_EQ(find<progressBar>(rows[1])->value, 1.0f);
}

TEST_F(MainUITest, LongNamesEndInAnEllipsisWhileErrorLinesAreNeverCut) {
  // A 200-character name is longer than the file cell can show.
  const std::string longName(200, 'n');
  const std::string longError =
      "上传失败：连接对象存储服务超时，请检查网络连接或代理设置后点击重试按钮再试一次（" +
      std::string(40, 'e') + "）";
  m->SetTasks({makeTask("a", longName, "failed", 30, "失败", longError),
               makeTask("b", "short.mp4", "done", 100, "完成")});
  settle();
  const auto rows = rowWidgets();
  ASSERT_EQ(rows.size(), 2u);

  auto* cell = find<fileCell>(rows[0]);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(textColour(cell), kLightC);
  // The cell keeps the full name in name() and the cut form in shownName(). The cut form must end
  // in the ellipsis character and be shorter.
  const QString shown = cell->shownName();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
  EXPECT_LT(shown.size(), static_cast<qsizetype>(longName.size()));

  auto* error = rows[0]->findChild<QLabel*>(QStringLiteral("error"));
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->text(), QString::fromStdString(longError));
  EXPECT_EQ(textColour(error), kRedC);
  EXPECT_EQ(error->font().pixelSize(), 12);
  // With no word wrap and a width equal to its size hint, the error line keeps its full length on
  // one line, running past the name cell's right edge.
  EXPECT_FALSE(error->wordWrap());
  EXPECT_EQ(error->width(), error->sizeHint().width());  // whole, not cut
  EXPECT_GT(error->geometry().right(), cell->geometry().right());
  // The error line starts at the same x as the name and sits below it.
  EXPECT_EQ(error->x(), cell->x());
  EXPECT_GT(error->y(), cell->y());  // under the name

  // Name and error line together are centred in the cell; a short name alone
  // is centred by itself and gets no error line.
  auto* shortCell = find<fileCell>(rows[1]);
  EXPECT_EQ(shortCell->shownName(), QStringLiteral("short.mp4"));
  // A task with no error text gets no label named "error" at all.
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("error")), nullptr);
}

TEST_F(MainUITest, HeadTextsAndRowCellsStartAtTheSameX) {
  // Head captions are picked out by text and by their 12-pixel size, which sets them apart from
  // other labels with the same text. The outer loop goes over names, so heads ends up in the order
  // of headNames.
  QStringList headNames{"文件", "状态", "进度", "阶段", "操作"};
  std::vector<QLabel*> heads;
  for (const QString& name : headNames) {
    for (QLabel* l : m->Root->findChildren<QLabel*>()) {
      if (l->text() == name && l->font().pixelSize() == 12) heads.push_back(l);
    }
  }
  // Exactly five means each caption matched a single label.
  ASSERT_EQ(heads.size(), 5u);
  for (QLabel* head : heads) {
    EXPECT_EQ(textColour(head), kGreyC);
    EXPECT_TRUE(head->alignment() & Qt::AlignLeft);
  }
  // A few rows, then enough rows for the scroll bar to show.
  for (int n : {3, 60}) {
    SCOPED_TRACE(n);
    std::vector<task::Task> tasks;
    for (int i = 0; i < n; ++i) {
      const std::string id = std::to_string(i);
      tasks.push_back(makeTask(id, id, "failed", 50, "s", ""));
    }
    m->SetTasks(tasks);
    settle();
    EXPECT_EQ(list()->verticalScrollBar()->isVisible(), n == 60);
    for (QWidget* row : rowWidgets()) {
      // The five cells of a row, in the order of headNames. The actions cell is the retry button's
      // parent.
      const QWidget* cells[] = {find<fileCell>(row), row->findChild<QWidget*>("badge"),
                                find<progressBar>(row), row->findChild<QLabel*>("stage"),
                                row->findChild<QPushButton*>("retry")->parentWidget()};
      for (int i = 0; i < 5; ++i) {
        ASSERT_NE(cells[i], nullptr);
        EXPECT_EQ(cells[i]->mapTo(m->Root, QPoint(0, 0)).x(),
                  heads[i]->mapTo(m->Root, QPoint(0, 0)).x())
            << headNames[i].toStdString();
      }
      // The actions sit at the right edge of their cell, retry left of remove.
      auto* remove = row->findChild<QPushButton*>("remove");
      auto* retry = row->findChild<QPushButton*>("retry");
      EXPECT_LT(retry->x(), remove->x());
      // Remove's right edge must lie within 2 pixels of its cell's last pixel column, width() - 1.
      EXPECT_GE(remove->geometry().right() + 2, remove->parentWidget()->width() - 1);
    }
  }
}

TEST_F(MainUITest, ScrollBarTakesThePalettesScrollBarColour) {
  std::vector<task::Task> tasks;
  // Eighty rows are enough to make the vertical scroll bar show.
  for (int i = 0; i < 80; ++i) tasks.push_back(makeTask(std::to_string(i), "v", "pending", 0));
  m->SetTasks(tasks);
  settle();
  QScrollBar* bar = list()->verticalScrollBar();
  ASSERT_TRUE(bar->isVisible());
  const QImage image = ui_testing::render(*bar);
  // The handle starts at the top; its middle is the colour itself.
  EXPECT_EQ(image.pixelColor(bar->width() / 2, 12), kLineC);
}

TEST_F(MainUITest, RowSeparatorRunsUnderEachRow) {
  m->SetTasks({makeTask("a", "a", "done", 100)});
  settle();
  QWidget* row = rowWidgets().at(0);
  const QImage image = ui_testing::render(*row);
  // The bottom pixel row is checked at the left end, the middle and the right end, so the line
  // spans the full width.
  for (int x : {0, row->width() / 2, row->width() - 1}) {
    EXPECT_EQ(image.pixelColor(x, row->height() - 1), kLineC) << x;
  }
}

TEST_F(MainUITest, RowButtonsCallTheirHandlersWithTheRowsIdentifier) {
  // Row 0 is failed, so it has retry; row 1 is uploading and has only remove.
  m->SetTasks(
      {makeTask("id-a", "a", "failed", 10, "", "boom"), makeTask("id-b", "b", "uploading", 10)});
  settle();
  const auto rows = rowWidgets();
  QTest::mouseClick(rows[0]->findChild<QPushButton*>("retry"), Qt::LeftButton);
  QTest::mouseClick(rows[0]->findChild<QPushButton*>("remove"), Qt::LeftButton);
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("remove"), Qt::LeftButton);
  // calls is filled in click order, and each record carries the identifier of its own row.
  EXPECT_EQ(calls, (std::vector<std::string>{"retry id-a", "remove id-a", "remove id-b"}));

  // The handler is read when the button is tapped, not when the row was made.
  std::string seen;
  // Replacing the handler after the rows exist must reach those rows' buttons too.
  m->h.OnRemove = [&](const std::string& id) { seen = id; };
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("remove"), Qt::LeftButton);
  EXPECT_EQ(seen, "id-b");
  m->h.OnRemove = nullptr;
  // With the handler cleared, the click must do nothing. calls stays at three because the replaced
  // handler did not push to it.
  QTest::mouseClick(rows[1]->findChild<QPushButton*>("remove"), Qt::LeftButton);  // nothing
  EXPECT_EQ(calls.size(), 3u);
}

TEST_F(MainUITest, AButtonWhoseHandlerReplacesItsOwnRowIsSafe) {
  // Retry -> manager -> event -> repaint, all on the GUI thread inside the click.
  m->h.OnRetry = [this](const std::string& id) {
    m->SetTasks({makeTask(id, "again", "pending", 0)});
  };
  m->SetTasks({makeTask("id-a", "a", "failed", 10)});
  settle();
  QPushButton* retry = rowWidgets().at(0)->findChild<QPushButton*>("retry");
  QTest::mouseClick(retry, Qt::LeftButton);
  // The new row shows at once; the old one is out of the list already.
  ASSERT_EQ(m->rows->count(), 1);
  EXPECT_EQ(find<fileCell>(rowWidgets()[0])->name(), QStringLiteral("again"));
  // Lets deferred deletion of the old row run; the list must still hold just the new row
  // afterwards.
  settle();
  EXPECT_EQ(m->rows->count(), 1);
}

TEST_F(MainUITest, ThreeToastsStackOldestOnTopAndEachGoesAfterThreeSeconds) {
  QElapsedTimer clock;
  clock.start();
  m->ShowToast("第一条");
  // A 600 ms gap before the second toast makes the first one expire on its own, earlier than the
  // other two.
  QTest::qWait(600);
  const qint64 secondAt = clock.elapsed();
  m->ShowToast("第二条消息稍微长一些");
  m->ShowToast("third");
  settle();

  const auto cards = [this] {
    std::vector<QWidget*> out;
    QLayout* layer = m->toastLayer->layout();
    // The cards in the toast layer's layout order, which is the order they were shown.
    for (int i = 0; i < layer->count(); ++i) out.push_back(layer->itemAt(i)->widget());
    return out;
  };
  const auto cardText = [](QWidget* card) { return card->findChild<QLabel*>()->text(); };
  auto shown = cards();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(cardText(shown[0]), QStringLiteral("第一条"));
  EXPECT_EQ(cardText(shown[1]), QStringLiteral("第二条消息稍微长一些"));
  EXPECT_EQ(cardText(shown[2]), QStringLiteral("third"));
  // The first card sits 24 below the top edge, and each card below it follows the previous one's
  // bottom with 8 pixels of space.
  EXPECT_EQ(shown[0]->y(), 24);
  EXPECT_EQ(shown[1]->y(), 24 + shown[0]->height() + 8);
  EXPECT_EQ(shown[2]->y(), shown[1]->y() + shown[1]->height() + 8);
  for (QWidget* card : shown) {
    // A centred card's middle lies at half the window's width, 960 / 2 = 480, allowing 1 pixel for
    // rounding.
    EXPECT_LE(std::abs(card->x() + card->width() / 2 - 480), 1);  // centred
    QLabel* text = card->findChild<QLabel*>();
    EXPECT_EQ(textColour(text), kLightC);
    EXPECT_EQ(text->font().pixelSize(), 13);
    // The text sits at (8, 8) and the card equals the text's size hint plus 16 each way, which
    // gives 8 pixels of padding on every side.
    EXPECT_EQ(text->geometry(), QRect(QPoint(8, 8), text->sizeHint()));
    EXPECT_EQ(card->size(), text->sizeHint() + QSize(16, 16));
  }
  // Over the header: the first card's centre is on top of everything there.
  EXPECT_EQ(m->toastLayer->geometry(), m->Root->rect());

  // The first goes; the other two move up.
  ASSERT_TRUE(QTest::qWaitFor([&] { return cards().size() < 3; }, 10000));
  EXPECT_GE(clock.elapsed(), 3000);
  shown = cards();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(cardText(shown[0]), QStringLiteral("第二条消息稍微长一些"));
  EXPECT_EQ(cardText(shown[1]), QStringLiteral("third"));
  // Once the first card is gone, the second moves up into the top slot at 24.
  EXPECT_EQ(shown[0]->y(), 24);

  ASSERT_TRUE(QTest::qWaitFor([&] { return cards().empty(); }, 10000));
  // The second and third cards appeared at secondAt, so their removal must come at least 3 seconds
  // after it.
  EXPECT_GE(clock.elapsed() - secondAt, 3000);
  settle();
  // After deferred deletions run, no toast text is left anywhere under the layer.
  EXPECT_TRUE(m->toastLayer->findChildren<QLabel*>().isEmpty());
}

TEST_F(MainUITest, SetTasksFromEightThreadsEndsShowingTheLastCall) {
  std::mutex mu;
  // Holding mu across both SetTasks and this assignment keeps the order of calls and the order of
  // recorded names the same.
  std::string last;  // name of the list of the last call, under mu
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // Unique per call: for example thread 3 at step 7 gives "3007".
        const std::string name = std::to_string(t * 1000 + i);
        std::vector<task::Task> tasks{makeTask(name, name, "uploading", i),
                                      makeTask("x", "second", "pending", 0)};
        const std::lock_guard lock(mu);
        m->SetTasks(std::move(tasks));
        last = name;
        // Steps 0, 10, 20, 30 and 40 each show a toast: five per thread and forty in all, mixed in
        // with the lists.
        if (i % 10 == 0) m->ShowToast(name);
      }
    });
  }
  // The GUI thread keeps painting meanwhile.
  bool running = true;
  std::thread joiner([&] {
    for (auto& th : threads) th.join();
    running = false;
  });
  while (running) QCoreApplication::processEvents();
  joiner.join();
  settle();
  const auto rows = rowWidgets();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(find<fileCell>(rows[0])->name(), QString::fromStdString(last));
  // The last list holds one uploading task and one pending task: 2 in total, 1 active and 1
  // pending.
  EXPECT_EQ(statTexts(), QStringList({"2", "0", "0", "1", "1"}));
}

TEST_F(MainUITest, AGuiThreadCallAfterAPostedOneWins) {
  // The call from a worker thread goes through the event queue, and join ensures it has been
  // posted before the next line runs.
  std::thread([&] { m->SetTasks({makeTask("old", "old", "pending", 0)}); }).join();
  // The later GUI-thread call applies at once and must remain in place after the earlier posted
  // list arrives.
  m->SetTasks({makeTask("new", "new", "pending", 0)});  // on the GUI thread: at once
  EXPECT_EQ(find<fileCell>(rowWidgets().at(0))->name(), QStringLiteral("new"));
  settle();  // the older posted list arrives now and is skipped
  ASSERT_EQ(m->rows->count(), 1);
  EXPECT_EQ(find<fileCell>(rowWidgets().at(0))->name(), QStringLiteral("new"));
}

TEST_F(MainUITest, CallsAfterTheWindowHasGoneCompleteAndShowNothing) {
  // TearDown resets the window again later, and resetting an empty pointer does nothing.
  window.reset();  // takes Root and every widget with it
  // Calls from both the GUI thread and a worker thread, after the widgets are gone, must return
  // without touching them.
  m->SetTasks({makeTask("a", "a", "done", 100)});
  m->ShowToast("bye");
  std::thread([&] {
    m->SetTasks({});
    m->ShowToast("bye");
  }).join();
  settle();
  // Reaching this line is the check: none of the calls above may crash.
  SUCCEED();
}

// No fixture here, so Root is never placed in a window.
TEST(MainUI, PostedWorkIsDroppedWithTheContent) {
  auto m = NewMainUI({});
  std::thread([&] {
    m->SetTasks({makeTask("a", "a", "done", 100)});
    m->ShowToast("late");
  }).join();
  // The posted list and toast are still queued when the content goes; the following processEvents
  // must not apply them to destroyed widgets.
  m.reset();  // Root had no window: it goes with the MainUI
  QCoreApplication::processEvents();
  SUCCEED();
}

TEST(UiHelpers, ItoaAndTimeAfter) {
  EXPECT_EQ(itoa(0), QStringLiteral("0"));
  EXPECT_EQ(itoa(1234567), QStringLiteral("1234567"));
  // Negative numbers keep their minus sign.
  EXPECT_EQ(itoa(-42), QStringLiteral("-42"));
  // timeAfter hands back an owned timer that is already running, single-shot, with the interval in
  // milliseconds.
  const auto timer = timeAfter(std::chrono::seconds(3));
  EXPECT_TRUE(timer->isActive());
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 3000);
  // One nanosecond rounds up to 1 ms rather than down to 0.
  EXPECT_EQ(timeAfter(std::chrono::nanoseconds(1))->interval(), 1);  // never early
  bool fired = false;
  const auto soon = timeAfter(std::chrono::milliseconds(5));
  QObject::connect(soon.get(), &QTimer::timeout, [&] { fired = true; });
  // A 5 ms timer must fire its timeout within the 5-second wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return fired; }, 5000));
}

}  // namespace
}  // namespace ui
