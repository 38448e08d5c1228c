#include <QTimer>
#include <chrono>
#include <limits>

#include "ui/main_ui.h"

namespace ui {

std::unique_ptr<QTimer> timeAfter(std::chrono::nanoseconds duration) {
  auto timer = std::make_unique<QTimer>();
  timer->setSingleShot(true);
  // Qt counts in milliseconds: round up so the timer never fires early.
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(duration).count();
  if (ms < 0) ms = 0;
  if (ms > std::numeric_limits<int>::max()) ms = std::numeric_limits<int>::max();
  timer->setTimerType(Qt::PreciseTimer);
  timer->start(static_cast<int>(ms));
  return timer;
}

}  // namespace ui
