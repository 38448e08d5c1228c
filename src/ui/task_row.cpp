/*
 * Builds one task row and keeps it current. buildRow lays out five cells with a columnsLayout: the
 * file name with an error line when there is one, a status badge, a progress bar, the stage text,
 * and the action buttons. A taskRow keeps its own copy of the task. follow compares a new report
 * with that copy and swaps only the bar and stage cells. Every other change is refused. paintEvent
 * draws the separator that the bottom margin leaves room for.
 */
#include "ui/task_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <cmath>
#include <string>

#include "ui/badge.h"
#include "ui/column_rule.h"
#include "ui/columns_layout.h"
#include "ui/file_cell.h"
#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/progress_bar.h"
#include "ui/row_button.h"
#include "ui/status_style.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr int kSeparatorHeight = 1;
constexpr int kSmallTextSize = 12;

// Columns of the cells in a row's line.
constexpr int kBarColumn = 2;
constexpr int kStageColumn = 3;

}  // namespace

// The fixed vertical policy keeps the row at its layout's height, so the list cannot stretch it.
taskRow::taskRow(task::Task task, QWidget* parent) : QWidget(parent), task_(std::move(task)) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

bool taskRow::shows(const task::Task& t) const {
  // The times are not shown.
  return t.ID == task_.ID && t.VideoName == task_.VideoName && t.Status == task_.Status &&
         t.Progress == task_.Progress && t.Stage == task_.Stage && t.Error == task_.Error;
}

QWidget* taskRow::newBar(const task::Task& t, QWidget* parent) {
  // Progress is read as a percentage: a progress of 45 gives the bar a fill of 0.45.
  QWidget* bar =
      newProgressBar(static_cast<float>(t.Progress) / 100.0f, statusFill(t.Status), parent);
  bar->setObjectName(QStringLiteral("progress"));
  return bar;
}

QLabel* taskRow::newStage(const task::Task& t, QWidget* parent) {
  QLabel* stage = newText(QString::fromStdString(t.Stage), kGrey, kSmallTextSize,
                          Qt::AlignLeft | Qt::AlignVCenter, parent);
  stage->setObjectName(QStringLiteral("stage"));
  // Never cut: a stage text wider than its column keeps its whole width and
  // runs on into the actions column, under its buttons.
  stage->setMinimumWidth(stage->sizeHint().width());
  return stage;
}

// Identity, name, status and error decide the badge, the error line and which buttons exist, and
// follow does not rebuild those. Any difference in them therefore leaves the row as it was.
bool taskRow::follow(const task::Task& t) {
  if (t.ID != task_.ID || t.VideoName != task_.VideoName || t.Status != task_.Status ||
      t.Error != task_.Error) {
    return false;
  }
  // The row's layout is the columnsLayout that buildRow installs; without one nothing can be
  // swapped.
  auto* line = dynamic_cast<columnsLayout*>(layout());
  if (line == nullptr) return false;
  const auto swap = [&](int column, QWidget* fresh) {
    // replaceAt hands back the widget that was in the column, so the old cell can be retired after
    // the new one takes its place.
    QWidget* old = line->replaceAt(column, fresh);
    // Drawn where the old cell was among its siblings, as in a new row.
    fresh->stackUnder(old);
    old->hide();
    // deleteLater, not delete: the old cell goes away only once control is back in the event loop.
    old->deleteLater();
    // A child added to a parent that is already shown stays hidden until it is shown.
    fresh->show();
  };
  if (t.Progress != task_.Progress) swap(kBarColumn, newBar(t, this));
  if (t.Stage != task_.Stage) swap(kStageColumn, newStage(t, this));
  // Assigned after the swaps, because the two checks above compare against the old values.
  task_ = t;
  return true;
}

void taskRow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  // The bottom kSeparatorHeight pixels lie inside the layout's bottom margin, so no cell draws
  // over the line.
  painter.fillRect(0, height() - kSeparatorHeight, width(), kSeparatorHeight, kLine);
}

taskRow* MainUI::buildRow(const task::Task& t) {
  const int pad = static_cast<int>(std::lround(themePadding()));
  auto* row = new taskRow(t, rows);
  auto* line = new columnsLayout(rowColumns, row);
  // The inset, then one padding and the separator below it.
  line->setContentsMargins(pad, pad, pad, pad + pad + kSeparatorHeight);

  QLabel* error = nullptr;
  if (!t.Error.empty()) {
    error = newText(QString::fromStdString(t.Error), kRed, kSmallTextSize,
                    Qt::AlignLeft | Qt::AlignVCenter, row);
    error->setObjectName(QStringLiteral("error"));
  }
  line->addWidget(new fileCell(QString::fromStdString(t.VideoName), error, row));
  QWidget* badge = newBadge(statusLabel(t.Status), statusColor(t.Status), row);
  badge->setObjectName(QStringLiteral("badge"));
  line->addWidget(badge);
  // The bar centres its slim track in whatever height it gets.
  line->addWidget(
      newProgressBar(static_cast<float>(t.Progress) / 100.0f, statusFill(t.Status), row));
  line->addWidget(taskRow::newStage(t, row));

  auto* actions = new QWidget(row);
  auto* buttons = new QHBoxLayout(actions);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(pad);
  buttons->addStretch(1);
  // The identifier is copied into the button handlers, so they do not depend on the task copy that
  // follow replaces.
  const std::string id = t.ID;
  if (t.Status == task::StatusFailed) {
    auto* retry = new rowButton(retryIcon_, actions);
    retry->setObjectName(QStringLiteral("retry"));
    // The button is the connection's context, so the connection ends with the button. OnRetry is
    // checked at click time, so an unset handler makes the click do nothing.
    QObject::connect(retry, &QPushButton::clicked, retry, [this, id] {
      if (h.OnRetry) h.OnRetry(id);
    });
    buttons->addWidget(retry, 0, Qt::AlignVCenter);
  }
  auto* remove = new rowButton(removeIcon_, actions);
  remove->setObjectName(QStringLiteral("remove"));
  QObject::connect(remove, &QPushButton::clicked, remove, [this, id] {
    if (h.OnRemove) h.OnRemove(id);
  });
  buttons->addWidget(remove, 0, Qt::AlignVCenter);
  line->addWidget(actions);
  return row;
}

}  // namespace ui
