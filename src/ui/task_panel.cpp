#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "ui/column_rule.h"
#include "ui/columns_layout.h"
#include "ui/filled_rect.h"
#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/task_list.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr float kRadius = 12;
constexpr int kHeadTextSize = 12;
constexpr int kScrollBarWidth = 8;

// The list's scroll bar in the palette's "scrollBar" colour: a slim rounded
// handle on a transparent groove, without arrow buttons.
QString scrollBarSheet() {
  const QColor c = tarnikTheme{}.Color("scrollBar", ThemeVariant::dark);
  return QStringLiteral(
             "QScrollBar:vertical { background: transparent; width: %1px; margin: 0; border: none; "
             "}"
             " QScrollBar::handle:vertical { background: %2; border-radius: %3px; min-height: 24px;"
             " margin: 1px; }"
             " QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; border: "
             "none;"
             " background: transparent; }"
             " QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
             "transparent; }")
      .arg(kScrollBarWidth)
      .arg(c.name(QColor::HexRgb))
      .arg((kScrollBarWidth - 2) / 2);
}

// The rows lose the scroll bar's width while it shows; the column heads give
// up the same width then, so heads and cells keep the same columns.
class headFollowsScrollBar : public QObject {
 public:
  headFollowsScrollBar(QScrollBar* bar, QLayout* head, int pad)
      : QObject(bar), bar_(bar), head_(head), pad_(pad) {
    bar->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == bar_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
      const int extra = bar_->isVisible() ? bar_->width() : 0;
      head_->setContentsMargins(pad_, pad_, pad_ + extra, pad_);
    }
    return false;
  }

 private:
  QScrollBar* bar_;
  QLayout* head_;
  int pad_;
};

// The vertical scroll of the rows. It shows its rows at their full width, so
// it is never narrower than the widest row's minimum width plus the room its
// scroll bar takes when it shows; the window then cannot become narrower than
// its rows, and every row's cells stay under their heads.
class rowsScrollArea : public QScrollArea {
 public:
  using QScrollArea::QScrollArea;

  QSize minimumSizeHint() const override {
    QSize size = QScrollArea::minimumSizeHint();
    if (const QWidget* rows = widget()) {
      const int needed = rows->minimumSizeHint().width() + kScrollBarWidth + 2 * frameWidth();
      size.setWidth(std::max(size.width(), needed));
    }
    return size;
  }
};

}  // namespace

QWidget* MainUI::buildTaskPanel() {
  const int pad = static_cast<int>(std::lround(themePadding()));
  QWidget* panel = panelBG(kRadius);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(pad);

  auto* headBar = new filledRect(kHeadBar, Qt::transparent, 0, 0, panel);
  headBar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* heads = new columnsLayout(rowColumns, headBar);
  heads->setContentsMargins(pad, pad, pad, pad);
  const auto head = [&](const char* label) {
    heads->addWidget(newText(QString::fromUtf8(label), kGrey, kHeadTextSize,
                             Qt::AlignLeft | Qt::AlignVCenter, headBar));
  };
  for (const char* label : {"文件", "状态", "进度", "阶段", "操作"}) head(label);
  column->addWidget(headBar);

  auto* list = new rowsScrollArea(panel);
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The panel shows through the list.
  list->setAutoFillBackground(false);
  list->viewport()->setAutoFillBackground(false);
  list->verticalScrollBar()->setStyleSheet(scrollBarSheet());
  new headFollowsScrollBar(list->verticalScrollBar(), heads, pad);

  rows = new taskList([this](const task::Task& t) { return buildRow(t); });
  list->setWidget(rows);
  // The scroll area fills its widget's background; the panel is to show through.
  rows->setAutoFillBackground(false);
  column->addWidget(list, 1);
  return panel;
}

}  // namespace ui
