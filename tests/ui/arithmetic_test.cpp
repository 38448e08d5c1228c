// Layout arithmetic of the window's custom layouts and progress bar, checked
// without any display.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "ui/column_rule.h"
#include "ui/progress_geometry.h"
#include "ui/toast_stack.h"

namespace ui {
namespace {

// The gap between neighbouring columns in every columns test here.
constexpr float kPad = 4;

// Pulls one coordinate out of each placement, so a whole row compares in one EXPECT.
std::vector<float> xs(const std::vector<Placement>& ps) {
  std::vector<float> out;
  for (const auto& p : ps) out.push_back(p.position.x);
  return out;
}

std::vector<float> widths(const std::vector<Placement>& ps) {
  std::vector<float> out;
  for (const auto& p : ps) out.push_back(p.size.width);
  return out;
}

// An entry is a fixed width only when positive. A negative entry is a weight of its magnitude.
// Zero, negative zero, NaN and an index past the end all give weight 1.
TEST(ColumnRule, EntriesMapToFixedWidthsAndWeights) {
  const std::vector<float> cols{120, -1.5f, 0.0f, -0.0f, std::numeric_limits<float>::quiet_NaN()};
  struct Case {
    std::size_t index;
    columnRule want;
  };
  const Case cases[] = {
      {0, {120, 0}},   // positive: fixed width
      {1, {0, 1.5f}},  // negative: weight of its magnitude
      {2, {0, 1}},     // zero: a share, not a zero width
      {3, {0, 1}},     // negative zero likewise
      {4, {0, 1}},     // not a number: an ordinary share
      {5, {0, 1}},     // no entry at all
      {99, {0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(colSpec(cols, c.index), c.want) << "index " << c.index;
  }
}

TEST(ColumnsArrange, RowColumnsWorkedExample) {
  struct Case {
    float width;
    std::vector<float> widths;
    std::vector<float> xs;
  };
  // At 800, the fixed 100, 200 and 120 plus four gaps of 4 take 436, leaving 364 that the weighted
  // columns split as 208 and 156. Each x is the previous x plus width plus 4: 0, 212, 316, 520,
  // 680. At 400 the weighted columns get 0, but x still steps by the gap.
  const Case cases[] = {
      {800, {208, 100, 200, 156, 120}, {0, 212, 316, 520, 680}},
      // Too narrow: the weighted columns collapse, the fixed ones overflow.
      {400, {0, 100, 200, 0, 120}, {0, 4, 108, 312, 316}},
  };
  for (const auto& c : cases) {
    const auto ps = columnsArrange(rowColumns, 5, {c.width, 37}, kPad);
    ASSERT_EQ(ps.size(), 5u);
    EXPECT_EQ(widths(ps), c.widths) << "width " << c.width;
    EXPECT_EQ(xs(ps), c.xs) << "width " << c.width;
    for (const auto& p : ps) {
      EXPECT_EQ(p.position.y, 0);
      EXPECT_EQ(p.size.height, 37);  // every column takes the full height
    }
  }
}

TEST(ColumnsArrange, NoChildrenPlacesNothing) {
  EXPECT_TRUE(columnsArrange(rowColumns, 0, {800, 30}, kPad).empty());
}

// With one child there is no gap to subtract: a weighted child gets the whole 300, and a fixed one
// its 50.
TEST(ColumnsArrange, OneChildGetsNoPadding) {
  const std::vector<float> weighted{};
  EXPECT_EQ(columnsArrange(weighted, 1, {300, 20}, kPad),
            (std::vector<Placement>{{{0, 0}, {300, 20}}}));
  const std::vector<float> fixed{50};
  EXPECT_EQ(columnsArrange(fixed, 1, {300, 20}, kPad),
            (std::vector<Placement>{{{0, 0}, {50, 20}}}));
}

TEST(ColumnsArrange, MissingEntriesShareAsWeightOne) {
  const std::vector<float> cols{100};
  // free = 312 - 100 - 2 * 4 = 204, shared by two weight-1 columns.
  const auto ps = columnsArrange(cols, 3, {312, 10}, kPad);
  EXPECT_EQ(widths(ps), (std::vector<float>{100, 102, 102}));
  EXPECT_EQ(xs(ps), (std::vector<float>{0, 104, 210}));
}

// 154 - 50 - 4 = 100 goes to the zero entry, treated as weight 1.
TEST(ColumnsArrange, ZeroEntryIsWeightOneNotWidthZero) {
  const std::vector<float> cols{0, 50};
  const auto ps = columnsArrange(cols, 2, {154, 10}, kPad);
  EXPECT_EQ(widths(ps), (std::vector<float>{100, 50}));
  EXPECT_EQ(xs(ps), (std::vector<float>{0, 104}));
}

// With no weighted column the spare 500 - 30 - 40 - 4 = 426 stays unused, and no column is
// stretched.
TEST(ColumnsArrange, OnlyFixedColumnsIgnoreSpareWidth) {
  const std::vector<float> cols{30, 40};
  const auto ps = columnsArrange(cols, 2, {500, 10}, kPad);
  EXPECT_EQ(widths(ps), (std::vector<float>{30, 40}));
  EXPECT_EQ(xs(ps), (std::vector<float>{0, 34}));
}

// The minimum width adds fixed widths as given, the minimum widths of weighted children and one
// gap per neighbour pair; the minimum height is the tallest child's.
TEST(ColumnsMinSize, SumsFixedWidthsWeightedMinimaAndGaps) {
  struct Case {
    const char* what;
    std::vector<float> cols;
    std::vector<LogicalSize> mins;
    LogicalSize want;
  };
  // For the missing-entries row: fixed 100 (the child's 10 is ignored), plus 30 and 40, plus two
  // gaps of 4, gives 178, and the height is the tallest, 7.
  const Case cases[] = {
      {"no children", {100}, {}, {0, 0}},
      {"one weighted child, no gap", {}, {{70, 9}}, {70, 9}},
      {"one fixed child ignores its own width", {50}, {{70, 9}}, {50, 9}},
      {"row columns: file and stage minima plus 436",
       {rowColumns.begin(), rowColumns.end()},
       {{60, 20}, {300, 24}, {10, 14}, {40, 16}, {500, 28}},
       {536, 28}},
      {"missing entries count with their own width", {100}, {{10, 5}, {30, 7}, {40, 3}}, {178, 7}},
      {"zero entry counts the child's width", {0}, {{33, 1}}, {33, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(columnsMinSize(c.cols, c.mins, kPad), c.want) << c.what;
  }
}

// Each card is centred across the width, (960 - 200) / 2 = 380, and the stack starts at y 24. Each
// next card starts 8 below the previous one's bottom: 24 + 30 + 8 = 62.
TEST(ToastArrange, CardsCentredAndStackedFromTheTop) {
  const std::vector<LogicalSize> cards{{200, 30}, {300, 50}};
  EXPECT_EQ(toastArrange(cards, {960, 640}),
            (std::vector<Placement>{{{380, 24}, {200, 30}}, {{330, 62}, {300, 50}}}));
}

// The area height is never consulted, and a card wider than the area gets a negative x: (960 -
// 1000) / 2 = -20.
TEST(ToastArrange, IgnoresTheAreaHeightAndOverhangsWhenWide) {
  const std::vector<LogicalSize> cards{{1000, 40}, {100, 40}};
  const auto ps = toastArrange(cards, {960, 50});
  EXPECT_EQ(ps[0].position, (LogicalPoint{-20, 24}));
  EXPECT_EQ(ps[1].position, (LogicalPoint{430, 72}));  // below the bottom edge, still placed
}

// Besides clamping below 0 and above 1, NaN maps to 0 and positive infinity to 1.
TEST(Progress, ValueIsClampedToAFraction) {
  struct Case {
    float in;
    float want;
  };
  const Case cases[] = {{-0.5f, 0},
                        {0, 0},
                        {0.25f, 0.25f},
                        {1, 1},
                        {1.5f, 1},
                        {std::numeric_limits<float>::quiet_NaN(), 0},
                        {std::numeric_limits<float>::infinity(), 1}};
  for (const auto& c : cases) EXPECT_EQ(clampProgress(c.in), c.want) << c.in;
}

// Track and bar are 6 high and centred vertically: (14 - 6) / 2 = 4 and (40 - 6) / 2 = 17. The bar
// width is the clamped value times the full width, 0.25 × 200 = 50.
TEST(Progress, TrackAndBarCentredSixHigh) {
  struct Case {
    float value;
    LogicalSize size;
    float y;
    float barWidth;
  };
  const Case cases[] = {
      {0.25f, {200, 14}, 4, 50},
      {0.25f, {200, 40}, 17, 50},
      {1, {80, 14}, 4, 80},
      {0, {80, 14}, 4, 0},
  };
  for (const auto& c : cases) {
    const progressGeometry g = progressArrange(c.value, c.size);
    EXPECT_EQ(g.track, (Placement{{0, c.y}, {c.size.width, 6}}));
    EXPECT_EQ(g.bar, (Placement{{0, c.y}, {c.barWidth, 6}}));
  }
  EXPECT_EQ(kProgressMinSize, (LogicalSize{80, 14}));
}

}  // namespace
}  // namespace ui
