#pragma once

#include <QColor>
#include <QIcon>
#include <string_view>

namespace ui {

// The stock look that tarnikTheme hands everything else to: a dark colour
// set (the only variant the window ever asks for), named sizes, and icons
// from Qt's built-in set. Unknown names give a transparent colour, size 0
// and a null icon.
QColor defaultDarkColor(std::string_view name);
float defaultSize(std::string_view name);
QIcon defaultIcon(std::string_view name);

}  // namespace ui
