// The custom layouts wired into Qt: children of real widgets end up where the
// layout arithmetic says, hidden ones included.
#include <gtest/gtest.h>

#include <QRect>
#include <QWidget>
#include <memory>
#include <vector>

#include "qt_app_environment.h"
#include "ui/columns_layout.h"
#include "ui/toast_layout.h"

namespace ui {
namespace {

// A child whose hints ask for the given minimum size. (An explicit
// setMinimumSize would make Qt refuse any narrower geometry, which the
// layouts are allowed to give.)
class sizedWidget : public QWidget {
 public:
  sizedWidget(QWidget* parent, QSize size) : QWidget(parent), size_(size) {}
  // updateGeometry tells the parent layout that the hint changed, so the next layout pass reads
  // the new size.
  void setHint(QSize size) {
    size_ = size;
    updateGeometry();
  }
  // Both hints return one size, so the layouts treat it as the child's minimum while Qt does not
  // enforce it.
  QSize sizeHint() const override { return size_; }
  QSize minimumSizeHint() const override { return size_; }

 private:
  QSize size_;
};

// The parent takes ownership through Qt's parent-child tree; the caller keeps only a raw pointer.
sizedWidget* sizedChild(QWidget* parent, int w, int h) {
  return new sizedWidget(parent, {w, h});
}

// A container laid out by a custom layout, inside a plain root so that its
// size is ours to set (a window would be held at its layout's minimum).
class LaidOutContainer {
 public:
  // The root owns the container through the parent pointer, and its 1200 by 800 size leaves room
  // for every container geometry the tests set.
  LaidOutContainer() : root_(std::make_unique<QWidget>()), container_(new QWidget(root_.get())) {
    root_->resize(1200, 800);
  }
  QWidget* container() { return container_; }
  // The geometry is set before the root is shown, so the first layout pass runs at the test's
  // size.
  void showAt(const QRect& rect) {
    container_->setGeometry(rect);
    root_->show();
  }

 private:
  std::unique_ptr<QWidget> root_;
  QWidget* container_;
};

std::vector<QRect> geometries(const std::vector<sizedWidget*>& widgets) {
  std::vector<QRect> out;
  for (QWidget* w : widgets) out.push_back(w->geometry());
  return out;
}

class ColumnsLayoutTest : public ::testing::Test {
 protected:
  // Child i hints 10 + i by 20 + i, so minimum-size checks can tell which children counted; the
  // layout is parented to the container, which owns it.
  columnsLayout* makeRow(std::span<const float> cols, int children) {
    auto* layout = new columnsLayout(cols, box_.container());
    for (int i = 0; i < children; ++i) {
      children_.push_back(sizedChild(box_.container(), 10 + i, 20 + i));
      layout->addWidget(children_.back());
    }
    return layout;
  }
  LaidOutContainer box_;
  std::vector<sizedWidget*> children_;
};

// The same numbers as the arithmetic test, now read back from real widgets.
TEST_F(ColumnsLayoutTest, RowColumnsAtWidths800And400) {
  makeRow(rowColumns, 5);
  box_.showAt({0, 0, 800, 30});
  EXPECT_EQ(geometries(children_), (std::vector<QRect>{{0, 0, 208, 30},
                                                       {212, 0, 100, 30},
                                                       {316, 0, 200, 30},
                                                       {520, 0, 156, 30},
                                                       {680, 0, 120, 30}}));

  // Resizing a shown container re-runs the layout, so the geometries can be read right away.
  box_.container()->resize(400, 30);
  EXPECT_EQ(
      geometries(children_),
      (std::vector<QRect>{
          {0, 0, 0, 30}, {4, 0, 100, 30}, {108, 0, 200, 30}, {312, 0, 0, 30}, {316, 0, 120, 30}}));
}

// Hidden children are still placed, so later columns do not shift left, and their hints still
// enter the minimum size, which also serves as the size hint.
TEST_F(ColumnsLayoutTest, HiddenChildKeepsItsColumnAndItsSize) {
  auto* layout = makeRow(rowColumns, 5);
  children_[1]->hide();
  children_[4]->setHint({14, 50});
  children_[4]->hide();
  box_.showAt({0, 0, 800, 30});
  EXPECT_FALSE(children_[1]->isVisible());
  EXPECT_EQ(children_[1]->geometry(), QRect(212, 0, 100, 30));
  EXPECT_EQ(children_[2]->geometry(), QRect(316, 0, 200, 30));
  // Minimum: file 10 and stage 13 wide plus 436; the hidden tallest child counts.
  EXPECT_EQ(layout->minimumSize(), QSize(10 + 13 + 436, 50));
  EXPECT_EQ(layout->sizeHint(), layout->minimumSize());
}

TEST_F(ColumnsLayoutTest, NoChildrenHasNoSizeAndLaysOutNothing) {
  auto* layout = makeRow(rowColumns, 0);
  EXPECT_EQ(layout->minimumSize(), QSize(0, 0));
  box_.showAt({0, 0, 800, 30});
  EXPECT_EQ(layout->count(), 0);
}

TEST_F(ColumnsLayoutTest, OneChildFillsTheRowWithoutPadding) {
  const std::vector<float> none;
  auto* layout = makeRow(none, 1);
  EXPECT_EQ(layout->minimumSize(), QSize(10, 20));
  // The container sits at (5, 7) in its root, but child geometry is relative to the container, so
  // the child starts at 0, 0 and fills 300 by 40.
  box_.showAt({5, 7, 300, 40});
  EXPECT_EQ(children_[0]->geometry(), QRect(0, 0, 300, 40));
}

// 150 minus the fixed 100 and one gap leaves 46 for the weighted column, narrower than the child's
// 90 hint; Qt accepts this because the hints are not hard minimums.
TEST_F(ColumnsLayoutTest, WeightedColumnMayBeNarrowerThanItsChild) {
  const std::vector<float> cols{-1, 100};
  makeRow(cols, 2);
  children_[0]->setHint({90, 10});
  box_.showAt({0, 0, 150, 20});
  EXPECT_EQ(children_[0]->geometry(), QRect(0, 0, 46, 20));
  EXPECT_EQ(children_[1]->geometry(), QRect(50, 0, 100, 20));
}

// takeAt removes the item, shifts later items down and hands ownership to the caller, hence the
// unique_ptr. Indices out of range, large or negative, give nullptr.
TEST_F(ColumnsLayoutTest, TakeAtGivesItemsBackInOrder) {
  auto* layout = makeRow(rowColumns, 3);
  ASSERT_EQ(layout->count(), 3);
  std::unique_ptr<QLayoutItem> first(layout->takeAt(0));
  EXPECT_EQ(first->widget(), children_[0]);
  EXPECT_EQ(layout->itemAt(0)->widget(), children_[1]);
  EXPECT_EQ(layout->itemAt(5), nullptr);
  EXPECT_EQ(layout->takeAt(-1), nullptr);
}

// The toast layout reports a zero minimum and size hint, so cards never make the window grow;
// placements match the toastArrange arithmetic.
TEST(ToastLayout, CardsCentredAndStackedAndNeverGrowTheWindow) {
  LaidOutContainer box;
  auto* layout = new toastLayout(box.container());
  QWidget* first = sizedChild(box.container(), 200, 30);
  QWidget* second = sizedChild(box.container(), 300, 50);
  layout->addWidget(first);
  layout->addWidget(second);
  EXPECT_EQ(layout->minimumSize(), QSize(0, 0));
  EXPECT_EQ(layout->sizeHint(), QSize(0, 0));
  box.showAt({0, 0, 960, 640});
  EXPECT_EQ(first->geometry(), QRect(380, 24, 200, 30));
  EXPECT_EQ(second->geometry(), QRect(330, 62, 300, 50));

  // A hidden card still takes its slot.
  first->hide();
  // Resizing away and back forces a fresh layout pass; the second card stays at y 62 because the
  // hidden first one still takes its slot.
  box.container()->resize(961, 640);
  box.container()->resize(960, 640);
  EXPECT_EQ(second->geometry(), QRect(330, 62, 300, 50));
}

TEST(ToastLayout, RemovedCardLetsTheOthersMoveUp) {
  LaidOutContainer box;
  auto* layout = new toastLayout(box.container());
  QWidget* first = sizedChild(box.container(), 200, 30);
  QWidget* second = sizedChild(box.container(), 300, 50);
  layout->addWidget(first);
  layout->addWidget(second);
  box.showAt({0, 0, 960, 640});
  // Unlike hiding, deleting a child removes its item, and after the re-layout the second card
  // moves up into the top slot at y 24.
  delete first;  // the layout forgets a deleted child
  layout->activate();
  box.container()->resize(961, 640);
  box.container()->resize(960, 640);
  EXPECT_EQ(layout->count(), 1);
  EXPECT_EQ(second->geometry(), QRect(330, 24, 300, 50));
}

}  // namespace
}  // namespace ui
