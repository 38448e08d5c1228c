#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>

namespace ui {

// A one-line plain text in the given colour and pixel size.
QLabel* newText(const QString& text, const QColor& colour, int pixelSize, Qt::Alignment align,
                QWidget* parent = nullptr);

// Bold text: the application font at the given pixel size and the weight of
// the heaviest face its family has. Asking for more than the family has would
// make Qt embolden the outlines; bold text in this window is the embedded
// Medium face as it is.
QFont boldFont(int pixelSize);

}  // namespace ui
