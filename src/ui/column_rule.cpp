/*
 * Turns a row's column entries into one rule per child, then into the row's minimum size and each
 * child's placement; columnsMinSize and columnsArrange both read the entries through colSpec, so
 * they agree on which columns are fixed.
 */
#include "ui/column_rule.h"

namespace ui {

columnRule colSpec(std::span<const float> cols, std::size_t i) {
  // An index past the end of cols reads as 0, so a row with more children than entries gives each
  // extra child weight 1.
  const float v = i < cols.size() ? cols[i] : 0.0f;
  if (v > 0) return {v, 0};
  // A negative entry becomes a weight of its magnitude: -1.5 gives weight 1.5.
  if (v < 0) return {0, -v};
  // Zero (either sign), a missing entry and NaN all mean an ordinary share.
  return {0, 1};
}

LogicalSize columnsMinSize(std::span<const float> cols, std::span<const LogicalSize> childMinSizes,
                           float pad) {
  float w = 0;
  float h = 0;
  for (std::size_t i = 0; i < childMinSizes.size(); ++i) {
    const LogicalSize& ms = childMinSizes[i];
    if (ms.height > h) h = ms.height;
    const columnRule rule = colSpec(cols, i);
    if (rule.fixed > 0) {
      w += rule.fixed;
    } else {
      w += ms.width;
    }
    // The first child adds no pad, so n children add n-1 pads.
    if (i > 0) w += pad;
  }
  return {w, h};
}

std::vector<Placement> columnsArrange(std::span<const float> cols, std::size_t n, LogicalSize size,
                                      float pad) {
  std::vector<Placement> out;
  if (n == 0) return out;
  out.reserve(n);

  float fixedSum = 0;
  float weightSum = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const columnRule rule = colSpec(cols, i);
    fixedSum += rule.fixed;
    weightSum += rule.weight;
  }
  // With rowColumns at width 700 and pad 4: fixed 100+200+120 = 420, gaps 16, free 264; the
  // weights 2 and 1.5 sum to 3.5, so the name column gets 2*264/3.5 ≈ 150.86 and the stage column
  // ≈ 113.14.
  float free = size.width - fixedSum - pad * static_cast<float>(n - 1);
  // Clamped so that weighted columns get width 0 rather than a negative one; fixed columns keep
  // their widths and the row then runs past its right edge.
  if (free < 0) free = 0;

  float x = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const columnRule rule = colSpec(cols, i);
    float width = rule.fixed;
    if (rule.fixed == 0 && weightSum > 0) width = rule.weight * free / weightSum;
    out.push_back({{x, 0}, {width, size.height}});
    // Children go left to right from x 0, each at y 0 with the row's full height.
    x = x + width + pad;
  }
  return out;
}

}  // namespace ui
