#include "ui/task_row.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <cmath>
#include <string>

#include "ui/badge.h"
#include "ui/column_rule.h"
#include "ui/columns_layout.h"
#include "ui/file_cell.h"
#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/progress_bar.h"
#include "ui/status_style.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr int kSeparatorHeight = 1;
constexpr int kSmallTextSize = 12;

QPushButton* iconButton(const QIcon& icon, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setIcon(icon);
  button->setFlat(true);  // low importance: no background of its own
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

taskRow::taskRow(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void taskRow::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.fillRect(0, height() - kSeparatorHeight, width(), kSeparatorHeight, kLine);
}

QWidget* MainUI::buildRow(const task::Task& t) {
  const int pad = static_cast<int>(std::lround(themePadding()));
  auto* row = new taskRow();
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
  QLabel* stage = newText(QString::fromStdString(t.Stage), kGrey, kSmallTextSize,
                          Qt::AlignLeft | Qt::AlignVCenter, row);
  stage->setObjectName(QStringLiteral("stage"));
  line->addWidget(stage);

  auto* actions = new QWidget(row);
  auto* buttons = new QHBoxLayout(actions);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(pad);
  buttons->addStretch(1);
  const std::string id = t.ID;
  if (t.Status == task::StatusFailed) {
    auto* retry = iconButton(retryIcon_, actions);
    retry->setObjectName(QStringLiteral("retry"));
    QObject::connect(retry, &QPushButton::clicked, retry, [this, id] {
      if (h.OnRetry) h.OnRetry(id);
    });
    buttons->addWidget(retry, 0, Qt::AlignVCenter);
  }
  auto* remove = iconButton(removeIcon_, actions);
  remove->setObjectName(QStringLiteral("remove"));
  QObject::connect(remove, &QPushButton::clicked, remove, [this, id] {
    if (h.OnRemove) h.OnRemove(id);
  });
  buttons->addWidget(remove, 0, Qt::AlignVCenter);
  line->addWidget(actions);
  return row;
}

}  // namespace ui
