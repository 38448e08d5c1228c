#include <QLayout>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>

#include "ui/main_ui.h"
#include "ui/palette.h"
#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr float kCardRadius = 8;
constexpr int kToastTextSize = 13;
constexpr std::chrono::seconds kToastLife{3};

}  // namespace

void MainUI::ShowToast(const std::string& message) {
  const QString text = QString::fromStdString(message);
  if (onGuiThread()) {
    showToastNow(text);
    return;
  }
  post([this, text] { showToastNow(text); });
}

void MainUI::showToastNow(const QString& message) {
  if (!contentAlive()) return;
  const int inset = 2 * static_cast<int>(std::lround(themePadding()));
  // The card's background takes its whole size; the text sits inset by twice
  // the padding and gives the card its natural size.
  QWidget* card = panelBG(kCardRadius, toastLayer);
  auto* inner = new QVBoxLayout(card);
  inner->setContentsMargins(inset, inset, inset, inset);
  inner->setSpacing(0);
  inner->addWidget(newText(message, kLight, kToastTextSize, Qt::AlignCenter, card));
  toastLayer->layout()->addWidget(card);
  toastLayer->layout()->activate();
  card->show();

  // Each card goes three seconds after it appeared, whatever the others do;
  // the timer goes with the card.
  QTimer* timer = timeAfter(kToastLife).release();
  timer->setParent(card);
  QObject::connect(timer, &QTimer::timeout, card, [layer = toastLayer, card] {
    layer->layout()->removeWidget(card);
    card->hide();
    card->deleteLater();
    // The cards still shown move up at once.
    layer->layout()->activate();
  });
}

}  // namespace ui
