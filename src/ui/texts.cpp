#include "ui/texts.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <algorithm>

namespace ui {

QLabel* newText(const QString& text, const QColor& colour, int pixelSize, Qt::Alignment align,
                QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAlignment(align);
  label->setWordWrap(false);
  return label;
}

QFont boldFont(int pixelSize) {
  QFont font = QApplication::font();
  font.setPixelSize(pixelSize);
  // The heaviest face the family really has (the embedded font has one,
  // Medium); asking for more would make Qt embolden it.
  const QString family = QFontInfo(font).family();
  int weight = 0;
  for (const QString& style : QFontDatabase::styles(family)) {
    weight = std::max(weight, QFontDatabase::weight(family, style));
  }
  font.setWeight(weight > 0 ? static_cast<QFont::Weight>(weight) : QFont::Normal);
  return font;
}

}  // namespace ui
