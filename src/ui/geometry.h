#pragma once

namespace ui {

// Window geometry in logical pixels, kept as 32-bit floats so that the layout
// arithmetic gives the same numbers whatever the screen's scale.
struct LogicalSize {
  float width = 0;
  float height = 0;
  bool operator==(const LogicalSize&) const = default;
};

struct LogicalPoint {
  float x = 0;
  float y = 0;
  bool operator==(const LogicalPoint&) const = default;
};

// Where a layout puts one child: its position in the parent and its size.
struct Placement {
  LogicalPoint position;
  LogicalSize size;
  bool operator==(const Placement&) const = default;
};

}  // namespace ui
