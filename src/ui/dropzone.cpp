#include <QVBoxLayout>
#include <cmath>

#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/tappable_box.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr int kMinHeight = 140;
constexpr float kRadius = 12;

}  // namespace

QWidget* MainUI::buildDropzone() {
  const int pad = static_cast<int>(std::lround(themePadding()));
  QWidget* panel = panelBG(kRadius);
  panel->setMinimumSize(0, kMinHeight);

  // The three texts as one block, centred both ways on the panel.
  auto* centre = new QVBoxLayout(panel);
  centre->setContentsMargins(0, 0, 0, 0);
  centre->setSpacing(0);
  centre->addStretch(1);
  auto* texts = new QVBoxLayout();
  texts->setSpacing(pad);
  texts->addWidget(newText(QStringLiteral("⬇"), kLight, 28, Qt::AlignCenter, panel), 0,
                   Qt::AlignHCenter);
  texts->addWidget(
      newText(QStringLiteral("把视频文件拖到这里，或点击选择"), kLight, 15, Qt::AlignCenter, panel),
      0, Qt::AlignHCenter);
  texts->addWidget(newText(QStringLiteral("支持 mp4 / mov / mkv / avi / flv / webm 等"), kGrey, 12,
                           Qt::AlignCenter, panel),
                   0, Qt::AlignHCenter);
  centre->addLayout(texts);
  centre->addStretch(1);

  // Texts pass their clicks up, so the whole zone is one tap target.
  tappableBox* box = newTappableBox(panel, h.OnPick);
  box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  return box;
}

}  // namespace ui
