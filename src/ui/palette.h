#pragma once

#include <QColor>

namespace ui {

// The fixed colours the window paints its own pieces with; each is one of
// the theme's palette values, used directly rather than looked up by name.
inline const QColor kLight{0xE7, 0xE9, 0xEE};    // main texts, toast text
inline const QColor kGrey{0x8A, 0x8F, 0x9B};     // labels, hints, stage text
inline const QColor kGreen{0x3E, 0xCF, 0x8E};    // done
inline const QColor kRed{0xFF, 0x6B, 0x6B};      // failed, error lines
inline const QColor kBlue{0x4F, 0x8C, 0xFF};     // in progress
inline const QColor kYellow{0xFF, 0xC8, 0x57};   // canceled
inline const QColor kPanel{0x22, 0x23, 0x2A};    // header, panels, toast cards
inline const QColor kLine{0x34, 0x36, 0x3F};     // panel borders, row separators
inline const QColor kHeadBar{0x2A, 0x2C, 0x35};  // column heads

}  // namespace ui
