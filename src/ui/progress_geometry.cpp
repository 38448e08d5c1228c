/*
 * Clamps a bar's fraction and places its track and fill within a widget.
 */
#include "ui/progress_geometry.h"

#include <cmath>

namespace ui {

float clampProgress(float value) {
  if (std::isnan(value) || value < 0) return 0;
  if (value > 1) return 1;
  return value;
}

progressGeometry progressArrange(float value, LogicalSize size) {
  // Centred vertically: a widget 14 high gives y = (14 - 6) / 2 = 4.
  const float y = (size.height - kProgressThickness) / 2;
  progressGeometry g;
  g.track = {{0, y}, {size.width, kProgressThickness}};
  g.bar = {{0, y}, {value * size.width, kProgressThickness}};
  return g;
}

}  // namespace ui
