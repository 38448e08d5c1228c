#pragma once

#include "ui/geometry.h"

namespace ui {

// A slim bar: track and fill are 6 high with radius 3, so both ends are half
// circles.
inline constexpr float kProgressThickness = 6;
inline constexpr float kProgressRadius = 3;
inline constexpr LogicalSize kProgressMinSize{80, 14};

// The filled fraction a bar may show: below 0 is 0, above 1 is 1. NaN, which
// no fraction can mean, shows as empty rather than as a bar of undefined width.
float clampProgress(float value);

struct progressGeometry {
  Placement track;
  Placement bar;
};

// Track across the full width and the filled part from the left, both
// centred vertically in a widget of the given size.
progressGeometry progressArrange(float value, LogicalSize size);

}  // namespace ui
