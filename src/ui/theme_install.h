#pragma once

#include <QApplication>
#include <QFont>
#include <QPalette>
#include <QString>

#include "base/result.h"
#include "ui/theme.h"

namespace ui {

// Qt's palette roles filled from the theme's named colours.
QPalette themePalette(const tarnikTheme& theme);

// The style sheet of the stock buttons (flat ones without a background),
// single-line entries and dialogs.
QString themeStyleSheet(const tarnikTheme& theme);

// The application font: the given family at the theme's text size, in pixels,
// with DejaVu Sans behind it for the few signs the family lacks (the gear).
QFont themeFont(const QString& family, const tarnikTheme& theme);

// Applies tarnikTheme to the whole application: Fusion style, palette, style
// sheet and the embedded font as the application font. Call it once, after
// the application object and before any window exists. When the font cannot
// be registered everything else is still applied and the error is returned.
base::Status installTheme(QApplication& app);

}  // namespace ui
