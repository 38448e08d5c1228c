#pragma once

#include <QColor>

#include "task/types.h"

namespace ui {

// Which header count a task falls under. Canceled tasks and statuses the
// window does not know count as waiting.
enum class countKind { done, failed, active, pending };

countKind statusCount(const task::Status& status);

// Fill of a row's progress bar: green when done, red when failed, blue for
// every other status.
QColor statusFill(const task::Status& status);

}  // namespace ui
