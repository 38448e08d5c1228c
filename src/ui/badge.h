#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

namespace ui {

// A pill-shaped status badge: the text in the given colour on a dark pill
// outlined in the same colour. The pill keeps its natural size whatever its
// cell's size, at the cell's left edge and centred vertically; the text is
// neither wrapped nor cut.
QWidget* newBadge(const QString& text, const QColor& colour, QWidget* parent = nullptr);

}  // namespace ui
