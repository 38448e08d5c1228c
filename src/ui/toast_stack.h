#pragma once

#include <span>
#include <vector>

#include "ui/geometry.h"

namespace ui {

// Distance of the first toast card from the top edge, and between cards.
inline constexpr float kToastTop = 24;
inline constexpr float kToastGap = 8;

// Where the toast cards go in an area: each at its own minimum size, centred
// horizontally, stacked downward from kToastTop in the given order (oldest
// first). The area's height is not a limit: cards that do not fit lie below
// its bottom edge, and a card wider than the area overhangs both sides.
std::vector<Placement> toastArrange(std::span<const LogicalSize> childMinSizes, LogicalSize area);

}  // namespace ui
