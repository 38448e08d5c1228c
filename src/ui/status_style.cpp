/*
 * Maps a task status text to its badge label, badge colour and header count through one table. The
 * lookup is an exact match over a seven-entry table. A status that is not in the table shows its
 * own text in grey and counts as pending. The progress bar's fill does not use the table: it only
 * tells done and failed apart from everything else.
 */
#include "ui/status_style.h"

#include <array>
#include <string_view>

#include "ui/main_ui.h"
#include "ui/palette.h"

namespace ui {
namespace {

struct statusLook {
  std::string_view status;
  const char* label;  // UTF-8
  const QColor* colour;
  countKind count;
};

// Canceled is grouped with pending for counting, but it keeps its own yellow badge.
const std::array kLooks{
    statusLook{"pending", "待处理", &kGrey, countKind::pending},
    statusLook{"extracting", "预处理", &kBlue, countKind::active},
    statusLook{"zipping", "打包中", &kBlue, countKind::active},
    statusLook{"uploading", "上传中", &kBlue, countKind::active},
    statusLook{"done", "完成", &kGreen, countKind::done},
    statusLook{"failed", "失败", &kRed, countKind::failed},
    statusLook{"canceled", "已取消", &kYellow, countKind::pending},
};

// Exact, case-sensitive match of the whole text.
const statusLook* find(const task::Status& status) {
  for (const statusLook& look : kLooks) {
    if (look.status == status) return &look;
  }
  return nullptr;
}

}  // namespace

QString statusLabel(const task::Status& status) {
  if (const statusLook* look = find(status)) return QString::fromUtf8(look->label);
  // An unknown status is shown as its raw text, not hidden.
  return QString::fromStdString(status);
}

QColor statusColor(const task::Status& status) {
  if (const statusLook* look = find(status)) return *look->colour;
  return kGrey;
}

countKind statusCount(const task::Status& status) {
  if (const statusLook* look = find(status)) return look->count;
  // An unknown status counts as pending, so the five counts still add up to the total.
  return countKind::pending;
}

QColor statusFill(const task::Status& status) {
  // Pending and canceled tasks get a blue fill here, even though their badges are grey and yellow.
  if (status == task::StatusDone) return kGreen;
  if (status == task::StatusFailed) return kRed;
  return kBlue;
}

}  // namespace ui
