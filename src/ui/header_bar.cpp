#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "ui/filled_rect.h"
#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/spacers.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr int kValueSize = 22;
constexpr int kLabelSize = 11;
constexpr float kCountGap = 20;

// A count: its value over its label, both centred.
QWidget* statistic(QLabel*& field, const QString& initial, const QColor& colour,
                   const QString& label, int pad, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(pad);
  field = newText(initial, colour, kValueSize, Qt::AlignCenter, box);
  field->setFont(boldFont(kValueSize));
  column->addWidget(field);
  column->addWidget(newText(label, kGrey, kLabelSize, Qt::AlignCenter, box));
  return box;
}

}  // namespace

QWidget* MainUI::buildHeader() {
  const int pad = static_cast<int>(std::lround(themePadding()));
  // The fill under everything, with the content inset by the padding.
  auto* header = new filledRect(kPanel, Qt::transparent, 0, 0);
  header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* bar = new QHBoxLayout(header);
  bar->setContentsMargins(pad, pad, pad, pad);
  bar->setSpacing(pad);

  auto* counts = new QHBoxLayout();
  counts->setContentsMargins(0, 0, 0, 0);
  counts->setSpacing(pad);
  struct countSpec {
    QLabel** field;
    const QColor* colour;
    const char* label;
  };
  const countSpec specs[] = {
      {&statTotal, &kLight, "总数"},    {&statDone, &kGreen, "完成"},
      {&statFailed, &kRed, "失败"},     {&statActive, &kBlue, "进行中"},
      {&statPending, &kGrey, "待处理"},
  };
  bool first = true;
  for (const countSpec& spec : specs) {
    if (!first) counts->addWidget(hspace(kCountGap, header));
    first = false;
    counts->addWidget(statistic(*spec.field, QStringLiteral("0"), *spec.colour,
                                QString::fromUtf8(spec.label), pad, header));
  }
  bar->addLayout(counts);
  // Nothing in between: the counts keep to the left edge, the buttons to the right.
  bar->addStretch(1);

  auto* buttons = new QHBoxLayout();
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(pad);
  struct buttonSpec {
    const char* text;
    std::function<void()> Handlers::*callback;
  };
  const buttonSpec buttonSpecs[] = {
      {"导出失败", &Handlers::OnExportFailed},
      {"清空已完成", &Handlers::OnClear},
      {"⚙ 设置", &Handlers::OnSettings},
  };
  for (const buttonSpec& spec : buttonSpecs) {
    auto* button = new QPushButton(QString::fromUtf8(spec.text), header);
    button->setFlat(true);  // low importance: no background of its own
    // The callback as it stands now; the header never changes afterwards.
    QObject::connect(button, &QPushButton::clicked, button, [callback = h.*spec.callback] {
      if (callback) callback();
    });
    buttons->addWidget(button);
  }
  bar->addLayout(buttons);
  return header;
}

}  // namespace ui
