/*
 * Makes the shared panel background: a kPanel fill with a 1-wide kLine border.
 */
#include "ui/filled_rect.h"
#include "ui/main_ui.h"
#include "ui/palette.h"

namespace ui {

QWidget* panelBG(float radius, QWidget* parent) {
  return new filledRect(kPanel, kLine, 1, radius, parent);
}

}  // namespace ui
