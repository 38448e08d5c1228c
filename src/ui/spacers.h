#pragma once

#include <QWidget>

namespace ui {

// Fully transparent fillers of a fixed length: hspace has minimum size
// (w, 1), vspace (1, h).
QWidget* hspace(float w, QWidget* parent = nullptr);
QWidget* vspace(float h, QWidget* parent = nullptr);

}  // namespace ui
