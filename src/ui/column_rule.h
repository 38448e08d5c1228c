#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "ui/geometry.h"

namespace ui {

// How one column takes its width: a fixed width, or a share (weight) of the
// width left over after the fixed columns and the gaps.
struct columnRule {
  float fixed = 0;
  float weight = 0;
  bool operator==(const columnRule&) const = default;
};

// The rule for child i: a positive entry is a fixed width, a negative one a
// weight of its magnitude, and 0 or a missing entry a weight of 1.
columnRule colSpec(std::span<const float> cols, std::size_t i);

// The smallest size of a row of columns: fixed widths plus the weighted
// children's own minimum widths plus one pad per gap; the tallest child's
// height. Hidden children count like visible ones.
LogicalSize columnsMinSize(std::span<const float> cols, std::span<const LogicalSize> childMinSizes,
                           float pad);

// Where each of n children goes in a row of the given size. Fixed columns keep
// their widths however narrow the row is; the weighted ones share what is
// left and shrink to 0 when nothing is.
std::vector<Placement> columnsArrange(std::span<const float> cols, std::size_t n, LogicalSize size,
                                      float pad);

// The columns shared by the head of the task list and every task row, so that
// heads and cells line up: file name, status badge, progress bar, stage text,
// action buttons.
inline constexpr std::array<float, 5> rowColumns{-2.0f, 100.0f, 200.0f, -1.5f, 120.0f};

}  // namespace ui
