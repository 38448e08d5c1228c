/*
 * Stacks toast cards downward from kToastTop, each centred at its own minimum size.
 */
#include "ui/toast_stack.h"

namespace ui {

std::vector<Placement> toastArrange(std::span<const LogicalSize> childMinSizes, LogicalSize area) {
  std::vector<Placement> out;
  out.reserve(childMinSizes.size());
  float y = kToastTop;
  for (const LogicalSize& ms : childMinSizes) {
    // Area 400 wide, card 100 wide: x = (400 - 100) / 2 = 150.
    out.push_back({{(area.width - ms.width) / 2, y}, ms});
    y = y + ms.height + kToastGap;
  }
  return out;
}

}  // namespace ui
