// The window's small custom widgets: progress bar, badge, tappable box and
// spacers, on real Qt widgets drawn offscreen.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "qt_app_environment.h"
#include "ui/badge.h"
#include "ui/column_rule.h"
#include "ui/columns_layout.h"
#include "ui/layout_items.h"
#include "ui/progress_bar.h"
#include "ui/spacers.h"
#include "ui/tappable_box.h"

namespace ui {
namespace {

const QColor kGreen(0x3E, 0xCF, 0x8E);
// The empty track's colour, the same as the theme's button colour.
const QColor kTrack(0x2A, 0x2C, 0x35);

TEST(ProgressBar, ValueClampedOnceAtConstruction) {
  struct Case {
    float in;
    float want;
  };
  // Out-of-range values clamp to the range from 0 to 1: minus 0.5 becomes 0, 1.5 becomes 1, and
  // 0.25 is kept.
  for (const Case c : {Case{-0.5f, 0}, Case{0.25f, 0.25f}, Case{1.5f, 1}}) {
    std::unique_ptr<progressBar> bar(newProgressBar(c.in, kGreen));
    EXPECT_EQ(bar->value, c.want) << c.in;
    EXPECT_EQ(bar->fill, kGreen);
  }
}

TEST(ProgressBar, RendererPlacesTrackAndBarSixHighInTheMiddle) {
  struct Case {
    int height;
    float y;
  };
  // The 6-high track is centred: (14 − 6) / 2 = 4 and (40 − 6) / 2 = 17.
  for (const Case c : {Case{14, 4}, Case{40, 17}}) {
    std::unique_ptr<progressBar> bar(newProgressBar(0.25f, kGreen));
    bar->resize(200, c.height);
    progressRenderer& r = bar->renderer();
    // Refresh is called after the resize so track and bar reflect the 200-wide size.
    r.Refresh();
    EXPECT_EQ(r.track.position, (LogicalPoint{0, c.y})) << c.height;
    EXPECT_EQ(r.track.size, (LogicalSize{200, 6}));
    EXPECT_EQ(r.bar.position, (LogicalPoint{0, c.y}));
    // The bar is the value's share of the width: 0.25 × 200 = 50.
    EXPECT_EQ(r.bar.size, (LogicalSize{50, 6}));
    EXPECT_EQ(r.track.fill, kTrack);
    EXPECT_EQ(r.bar.fill, kGreen);
    // A radius of 3, half the height of 6, rounds both ends fully.
    EXPECT_EQ(r.track.radius, 3);
    EXPECT_EQ(r.bar.radius, 3);
    const auto objects = r.Objects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], &r.track);  // drawn first, under the bar
    EXPECT_EQ(objects[1], &r.bar);
  }
}

TEST(ProgressBar, MinimumSizeIsFixedWhateverTheValue) {
  for (float value : {0.0f, 0.5f, 1.0f}) {
    std::unique_ptr<progressBar> bar(newProgressBar(value, kGreen));
    // The renderer, the widget's hint and widgetMinSize agree on 80×14 for every value.
    EXPECT_EQ(bar->renderer().MinSize(), (LogicalSize{80, 14}));
    EXPECT_EQ(bar->minimumSizeHint(), QSize(80, 14));
    EXPECT_EQ(widgetMinSize(*bar), (LogicalSize{80, 14}));
  }
}

TEST(ProgressBar, PaintsTheFilledPartOverTheTrack) {
  std::unique_ptr<progressBar> bar(newProgressBar(0.25f, kGreen));
  bar->resize(200, 14);
  const QImage image = ui_testing::render(*bar);
  // x 25 lies inside the 50-wide fill and y 7 inside rows 4 to 9 of the track.
  EXPECT_EQ(image.pixelColor(25, 7), kGreen);   // inside the filled quarter
  EXPECT_EQ(image.pixelColor(120, 7), kTrack);  // the empty track
  // Row 1 lies above the track, which starts at y 4 for a height of 14.
  EXPECT_NE(image.pixelColor(120, 1), kTrack);  // above the 6-high track
}

TEST(Badge, PillKeepsItsSizeAtTheLeftEdgeCentredVertically) {
  std::unique_ptr<QWidget> badge(newBadge(QStringLiteral("完成"), kGreen));
  auto* label = badge->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  QWidget* pill = label->parentWidget();
  EXPECT_EQ(label->text(), QStringLiteral("完成"));
  // Badge text is drawn at 11 pixels in the badge's own colour.
  EXPECT_EQ(label->font().pixelSize(), 11);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), kGreen);
  EXPECT_EQ(label->alignment(), Qt::AlignCenter);

  // The pill is the label plus the padding of 4 on every side.
  const QSize pillSize = label->sizeHint() + QSize(8, 8);
  EXPECT_EQ(badge->minimumSizeHint(), pillSize);

  badge->resize(100, 60);
  badge->show();
  // A 100×60 badge leaves the pill at its own size, not stretched.
  EXPECT_EQ(pill->size(), pillSize);
  EXPECT_EQ(pill->x(), 0);
  // Within 1 pixel of centred, allowing for rounding of an odd leftover height.
  EXPECT_LE(std::abs(pill->y() - (60 - pillSize.height()) / 2), 1);
  EXPECT_EQ(label->geometry(), QRect(QPoint(4, 4), label->sizeHint()));  // neither cut nor wrapped
}

TEST(Badge, WiderThanItsColumnKeepsItsWholeSizeAndOverhangs) {
  // In the 100-wide status column of a row, a long status text would be
  // squeezed and cut on both sides if the layout had its way.
  QWidget row;
  row.setAutoFillBackground(true);
  // Five widgets fill the five row columns; only the second, the badge, matters here.
  auto* line = new columnsLayout(rowColumns, &row);
  line->addWidget(new QLabel(QStringLiteral("a")));
  QWidget* badge = newBadge(QStringLiteral("等待网络恢复后继续上传"), kGreen);
  line->addWidget(badge);
  line->addWidget(new QWidget);
  line->addWidget(new QLabel(QStringLiteral("b")));
  line->addWidget(new QWidget);
  row.resize(800, 40);
  row.show();
  auto* label = badge->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  QWidget* pill = label->parentWidget();
  const QSize pillSize = label->sizeHint() + QSize(8, 8);
  // A precondition: the text must make the pill wider than the 100-wide column.
  ASSERT_GT(pillSize.width(), 100);

  EXPECT_EQ(badge->x(), 212);  // the status column's start
  EXPECT_EQ(pill->size(), pillSize);
  EXPECT_EQ(pill->x(), 0);
  EXPECT_EQ(label->geometry(), QRect(QPoint(4, 4), label->sizeHint()));  // not cut

  // The pill's outline is drawn past the column's right edge, at its own end.
  const QImage image = ui_testing::render(row);
  // The pill's last column of pixels: start 212 plus its width minus 1.
  const int right = 212 + pillSize.width() - 1;
  // Past 312, the status column's right edge at 212 + 100.
  EXPECT_GT(right, 312);
  const int midY = badge->y() + pill->y() + pillSize.height() / 2;
  const QColor edge = image.pixelColor(right, midY);
  EXPECT_GT(edge.green(), 120) << right;  // the green stroke
  // Two pixels further right the stroke has ended.
  EXPECT_NE(image.pixelColor(right + 2, midY), edge);

  // A short text keeps the column's width and its pill at the left.
  std::unique_ptr<QWidget> small(newBadge(QStringLiteral("完成"), kGreen));
  // A short badge accepts a 100-wide geometry unchanged.
  small->setGeometry(0, 0, 100, 40);
  EXPECT_EQ(small->width(), 100);
}

class TappableBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = new QLabel(QStringLiteral("把视频文件拖到这里"));
    // A minimum of 120×50 that the box must pass on as its own.
    content_->setMinimumSize(120, 50);
    // The callback only counts taps, so each test can check how many arrived.
    box_.reset(newTappableBox(content_, [this] { ++taps_; }));
    box_->resize(300, 140);
    box_->show();
  }
  QLabel* content_ = nullptr;
  std::unique_ptr<tappableBox> box_;
  int taps_ = 0;
};

TEST_F(TappableBoxTest, ContentFillsTheBoxAndSetsItsMinimum) {
  EXPECT_EQ(box_->content, content_);
  EXPECT_EQ(content_->geometry(), QRect(0, 0, 300, 140));
  // The box's minimum size is the content's.
  EXPECT_EQ(widgetMinSize(*box_), widgetMinSize(*content_));
}

TEST_F(TappableBoxTest, TapAnywhereCallsOnce) {
  QTest::mouseClick(box_.get(), Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_EQ(taps_, 1);
  // A click landing on the content also reaches the box and counts as a tap.
  QTest::mouseClick(content_, Qt::LeftButton, {}, QPoint(150, 70));  // on the content
  EXPECT_EQ(taps_, 2);
}

TEST_F(TappableBoxTest, OtherInputIsNotATap) {
  QTest::mouseClick(box_.get(), Qt::RightButton, {}, QPoint(5, 5));
  QTest::mouseClick(box_.get(), Qt::MiddleButton, {}, QPoint(5, 5));
  QTest::mouseMove(box_.get(), QPoint(20, 20));
  QTest::keyClick(box_.get(), Qt::Key_Space);
  QTest::keyClick(box_.get(), Qt::Key_Return);
  EXPECT_EQ(taps_, 0);
  // No focus, cursor or hover attributes: the box reacts to the left button only.
  EXPECT_EQ(box_->focusPolicy(), Qt::NoFocus);
  EXPECT_FALSE(box_->testAttribute(Qt::WA_SetCursor));
  EXPECT_FALSE(box_->testAttribute(Qt::WA_Hover));
}

TEST_F(TappableBoxTest, ReleaseOutsideTheBoxIsNotATap) {
  QTest::mousePress(box_.get(), Qt::LeftButton, {}, QPoint(10, 10));
  // The release at x 310 falls outside the 300-wide box, so the press is not a tap.
  QTest::mouseRelease(box_.get(), Qt::LeftButton, {}, QPoint(310, 10));
  EXPECT_EQ(taps_, 0);
}

TEST(TappableBox, EmptyCallbackDoesNothing) {
  // An empty std::function as the callback.
  std::unique_ptr<tappableBox> box(newTappableBox(new QLabel(QStringLiteral("x")), {}));
  box->resize(50, 20);
  box->show();
  QTest::mouseClick(box.get(), Qt::LeftButton, {}, QPoint(5, 5));
  // Calling Tapped directly with the empty callback must not crash either.
  box->Tapped();
  SUCCEED();
}

TEST(Spacers, TransparentWithTheirFixedLength) {
  std::unique_ptr<QWidget> h(hspace(20));
  std::unique_ptr<QWidget> v(vspace(16));
  // A spacer is its length along one axis and 1 across: 20×1 and 1×16.
  EXPECT_EQ(widgetMinSize(*h), (LogicalSize{20, 1}));
  EXPECT_EQ(widgetMinSize(*v), (LogicalSize{1, 16}));
  EXPECT_FALSE(h->autoFillBackground());
  EXPECT_FALSE(v->autoFillBackground());

  // In a row, a spacer holds its neighbours exactly its length apart.
  QWidget row;
  auto* line = new QHBoxLayout(&row);
  line->setContentsMargins(0, 0, 0, 0);
  // No margins and no spacing, so the gap between the labels is the spacer alone.
  line->setSpacing(0);
  auto* left = new QLabel(QStringLiteral("总数"));
  auto* right = new QLabel(QStringLiteral("完成"));
  line->addWidget(left);
  line->addWidget(hspace(20));
  line->addWidget(right);
  // The trailing stretch takes the spare width, keeping the labels and spacer at their own sizes.
  line->addStretch(1);
  row.resize(400, 40);
  row.show();
  EXPECT_EQ(right->x() - (left->x() + left->width()), 20);
}

}  // namespace
}  // namespace ui
