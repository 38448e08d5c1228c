#pragma once

#include <QColor>
#include <QIcon>
#include <string_view>

#include "ui/font_resource.h"

namespace ui {

// The look a system or user asks for; the window ignores it and stays dark.
enum class ThemeVariant { dark, light };

// How a text wants to be drawn. The window uses one font for all of them.
struct TextStyle {
  bool bold = false;
  bool italic = false;
  bool monospace = false;
  bool symbol = false;
};

// The window's one fixed dark look: eighteen named colours of its own and
// one font for every text; everything else comes from the stock dark look
// (default_theme.h). Stateless, so any copy answers the same from any thread.
class tarnikTheme {
 public:
  // The palette colour when the name (compared whole, case-sensitively) is
  // one of the palette's; otherwise the stock dark colour of that name.
  // The variant is never read: the window looks the same in light mode.
  QColor Color(std::string_view name, ThemeVariant variant) const;
  // fontResource, whatever the style.
  const FontResource& Font(TextStyle style) const;
  // The stock icon of that name ("viewRefresh", "cancel", ...).
  QIcon Icon(std::string_view name) const;
  // The stock size of that name: "padding" 4, "text" 14, ...
  float Size(std::string_view name) const;
};

// The padding of the theme in force, asked anew on every call: the gap of
// the custom layouts and the inset of padded containers.
float themePadding();

// The size of every text that does not set its own.
float themeTextSize();

}  // namespace ui
