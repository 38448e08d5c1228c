#include "ui/main_ui.h"

namespace ui {

QString itoa(std::int64_t value) {
  // QString::number never groups digits, whatever the locale.
  return QString::number(static_cast<qlonglong>(value));
}

}  // namespace ui
