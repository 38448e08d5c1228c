#pragma once

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QWidget>

#include "base/result.h"

namespace ui_testing {

// The application of this test process: offscreen, with the window's theme
// installed as the program does before any window exists.
const base::Status& themeInstallStatus();

// The widget drawn into an image at its current size.
QImage render(QWidget& widget);

// Pixels whose colour differs clearly from the background.
int inkPixels(const QImage& image, const QColor& background);

}  // namespace ui_testing
