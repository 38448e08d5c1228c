#include "ui/badge.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <cmath>

#include "ui/texts.h"
#include "ui/theme.h"

namespace ui {
namespace {

constexpr QRgb kPillFill = qRgb(0x2A, 0x2C, 0x35);
constexpr float kPillRadius = 10;
constexpr float kPillStroke = 1;
constexpr int kBadgeTextSize = 11;

// The pill: a rounded background under its padded label.
class badgePill : public QWidget {
 public:
  badgePill(const QString& text, const QColor& colour) : stroke_(colour) {
    const int pad = static_cast<int>(std::lround(themePadding()));
    auto* inset = new QVBoxLayout(this);
    inset->setContentsMargins(pad, pad, pad, pad);
    inset->setSpacing(0);

    // Plain text: a status text is shown as it is, never read as markup.
    inset->addWidget(newText(text, colour, kBadgeTextSize, Qt::AlignCenter, this));

    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent* /*event*/) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(stroke_);
    pen.setWidthF(kPillStroke);
    painter.setPen(pen);
    painter.setBrush(QColor::fromRgb(kPillFill));
    // Inset by half the stroke so the outline lies wholly inside the widget.
    const qreal half = kPillStroke / 2;
    painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), kPillRadius,
                            kPillRadius);
  }

 private:
  QColor stroke_;
};

}  // namespace

QWidget* newBadge(const QString& text, const QColor& colour, QWidget* parent) {
  auto* badge = new QWidget(parent);
  auto* column = new QVBoxLayout(badge);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addStretch(1);
  auto* line = new QHBoxLayout();
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  auto* pill = new badgePill(text, colour);
  line->addWidget(pill);
  line->addStretch(1);
  column->addLayout(line);
  column->addStretch(1);
  // A layout would squeeze the pill into a narrower cell and cut its text on
  // both sides. Qt never makes a widget smaller than its explicit minimum, so
  // a badge wider than its cell keeps its size and overhangs the next one.
  badge->setMinimumSize(pill->sizeHint());
  return badge;
}

}  // namespace ui
