/*
 * Gives the window its fixed colours and passes fonts, icons and sizes to the stock dark theme.
 * Color scans the palette table for a whole-name match, first entry first. Names that are not in
 * the table go to defaultDarkColor. The table is constexpr and the class holds no state, so a
 * fresh tarnikTheme{} is as good as any other.
 */
#include "ui/theme.h"

#include <array>

#include "ui/default_theme.h"

namespace ui {
namespace {

// The names are string literals, so the views never outlive their text.
struct paletteEntry {
  std::string_view name;
  QRgb rgba;
};

// Ten opaque colours plus a translucent shadow; the window's own panels,
// texts, badges and bars use these same values directly.
constexpr std::array kPalette{
    paletteEntry{"background", qRgb(0x18, 0x19, 0x1C)},
    paletteEntry{"foreground", qRgb(0xE7, 0xE9, 0xEE)},
    paletteEntry{"primary", qRgb(0x4F, 0x8C, 0xFF)},
    paletteEntry{"hover", qRgb(0x2A, 0x2C, 0x35)},
    paletteEntry{"focus", qRgb(0x4F, 0x8C, 0xFF)},
    paletteEntry{"button", qRgb(0x2A, 0x2C, 0x35)},
    paletteEntry{"inputBackground", qRgb(0x2A, 0x2C, 0x35)},
    paletteEntry{"disabled", qRgb(0x8A, 0x8F, 0x9B)},
    paletteEntry{"placeholder", qRgb(0x8A, 0x8F, 0x9B)},
    paletteEntry{"inputBorder", qRgb(0x34, 0x36, 0x3F)},
    paletteEntry{"separator", qRgb(0x34, 0x36, 0x3F)},
    paletteEntry{"menuBackground", qRgb(0x22, 0x23, 0x2A)},
    paletteEntry{"overlayBackground", qRgb(0x22, 0x23, 0x2A)},
    paletteEntry{"scrollBar", qRgb(0x34, 0x36, 0x3F)},
    paletteEntry{"shadow", qRgba(0, 0, 0, 140)},
    paletteEntry{"error", qRgb(0xFF, 0x6B, 0x6B)},
    paletteEntry{"success", qRgb(0x3E, 0xCF, 0x8E)},
    paletteEntry{"warning", qRgb(0xFF, 0xC8, 0x57)},
};

}  // namespace

QColor tarnikTheme::Color(std::string_view name, ThemeVariant /*variant*/) const {
  for (const paletteEntry& entry : kPalette) {
    // fromRgba keeps the alpha, so "shadow" stays translucent at 140 of 255.
    if (entry.name == name) return QColor::fromRgba(entry.rgba);
  }
  return defaultDarkColor(name);
}

const FontResource& tarnikTheme::Font(TextStyle /*style*/) const {
  return fontResource();
}

QIcon tarnikTheme::Icon(std::string_view name) const {
  return defaultIcon(name);
}

float tarnikTheme::Size(std::string_view name) const {
  return defaultSize(name);
}

// Rounding is left to callers, which round this to whole pixels.
float themePadding() {
  return tarnikTheme{}.Size("padding");
}

float themeTextSize() {
  return tarnikTheme{}.Size("text");
}

}  // namespace ui
