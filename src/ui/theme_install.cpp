/*
 * Turns tarnikTheme into the application's look: a QPalette from named colours, a style sheet for
 * push buttons, line edits and dialogs, and a font. installTheme applies the style, palette, sheet
 * and font in that order. Several names asked for here, such as "hyperlink", "pressed",
 * "selection" and "disabledButton", are not in the theme's own table. They therefore resolve to
 * the stock dark colours.
 */
#include "ui/theme_install.h"

#include <QStringList>
#include <QStyleFactory>
#include <cmath>

namespace ui {
namespace {

// The alpha is written as QColor's 0–255 integer, so the "shadow" colour becomes rgba(0, 0, 0,
// 140).
QString css(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(c.red())
      .arg(c.green())
      .arg(c.blue())
      .arg(c.alpha());
}

}  // namespace

QPalette themePalette(const tarnikTheme& theme) {
  // The variant passed is dark, and Color never reads it anyway.
  const auto c = [&](std::string_view name) { return theme.Color(name, ThemeVariant::dark); };
  QPalette p;
  p.setColor(QPalette::Window, c("background"));
  p.setColor(QPalette::WindowText, c("foreground"));
  p.setColor(QPalette::Base, c("inputBackground"));
  p.setColor(QPalette::AlternateBase, c("hover"));
  p.setColor(QPalette::Text, c("foreground"));
  p.setColor(QPalette::PlaceholderText, c("placeholder"));
  p.setColor(QPalette::Button, c("button"));
  p.setColor(QPalette::ButtonText, c("foreground"));
  p.setColor(QPalette::BrightText, c("error"));
  p.setColor(QPalette::Highlight, c("primary"));
  p.setColor(QPalette::HighlightedText, c("foreground"));
  p.setColor(QPalette::ToolTipBase, c("menuBackground"));
  p.setColor(QPalette::ToolTipText, c("foreground"));
  p.setColor(QPalette::Link, c("hyperlink"));
  p.setColor(QPalette::LinkVisited, c("hyperlink"));
  p.setColor(QPalette::Light, c("hover"));
  p.setColor(QPalette::Midlight, c("inputBorder"));
  p.setColor(QPalette::Mid, c("separator"));
  p.setColor(QPalette::Dark, c("menuBackground"));
  p.setColor(QPalette::Shadow, c("shadow"));
  // The setColor calls above fill every colour group. These override only the Disabled group of
  // the text roles; the other disabled roles keep the active colours.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::PlaceholderText}) {
    p.setColor(QPalette::Disabled, role, c("disabled"));
  }
  p.setColor(QPalette::Disabled, QPalette::Button, c("disabledButton"));
  return p;
}

QString themeStyleSheet(const tarnikTheme& theme) {
  const auto c = [&](std::string_view name) { return css(theme.Color(name, ThemeVariant::dark)); };
  // Sizes are rounded to whole pixels for the sheet: a padding of 4 becomes "4px".
  const int pad = static_cast<int>(std::lround(theme.Size("padding")));
  const int inner = static_cast<int>(std::lround(theme.Size("innerPadding")));
  const int radius = static_cast<int>(std::lround(theme.Size("inputRadius")));
  const int border = static_cast<int>(std::lround(theme.Size("inputBorder")));
  QString sheet;
  // The two-argument arg fills %1 and %2 at once. Each later arg fills the lowest marker still
  // left: %3 border, %4 border colour, %5 radius, %6 vertical and %7 horizontal padding.
  sheet += QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border: %3px solid %4;"
               " border-radius: %5px; padding: %6px %7px; }\n")
               .arg(c("button"), c("foreground"))
               .arg(border)
               .arg(c("inputBorder"))
               .arg(radius)
               .arg(pad)
               .arg(inner);
  sheet += QStringLiteral("QPushButton:hover { background-color: %1; border-color: %2; }\n")
               .arg(c("hover"), c("focus"));
  sheet += QStringLiteral("QPushButton:pressed { background-color: %1; }\n").arg(c("pressed"));
  sheet += QStringLiteral(
               "QPushButton:disabled { background-color: %1; color: %2; border-color: %3; }\n")
               .arg(c("disabledButton"), c("disabled"), c("inputBorder"));
  // Comes after the plain QPushButton rule, so flat buttons lose the background and border that
  // rule sets.
  sheet += QStringLiteral("QPushButton:flat { background-color: transparent; border: none; }\n");
  sheet += QStringLiteral("QPushButton:flat:hover { background-color: %1; }\n").arg(c("hover"));
  sheet += QStringLiteral("QPushButton:flat:pressed { background-color: %1; }\n").arg(c("pressed"));
  // The selection colour reuses %2, and the first arg call replaces every %2 with the foreground
  // colour.
  sheet += QStringLiteral(
               "QLineEdit { background-color: %1; color: %2; border: %3px solid %4;"
               " border-radius: %5px; padding: %6px; selection-background-color: %7;"
               " selection-color: %2; }\n")
               .arg(c("inputBackground"), c("foreground"))
               .arg(border)
               .arg(c("inputBorder"))
               .arg(radius)
               .arg(pad)
               .arg(c("selection"));
  sheet += QStringLiteral("QLineEdit:focus { border-color: %1; }\n").arg(c("focus"));
  sheet += QStringLiteral("QLineEdit:disabled { color: %1; }\n").arg(c("disabled"));
  sheet += QStringLiteral("QDialog { background-color: %1; color: %2; }\n")
               .arg(c("overlayBackground"), c("foreground"));
  return sheet;
}

QFont themeFont(const QString& family, const tarnikTheme& theme) {
  QFont font;
  // Qt tries the families in order, so DejaVu Sans is used only for glyphs the first family lacks.
  font.setFamilies(QStringList{family, QStringLiteral("DejaVu Sans")});
  // The theme's text size becomes a pixel size, not a point size: 14 gives 14px whatever the
  // screen's DPI.
  font.setPixelSize(static_cast<int>(std::lround(theme.Size("text"))));
  font.setWeight(QFont::Normal);
  font.setStyle(QFont::StyleNormal);
  return font;
}

base::Status installTheme(QApplication& app) {
  const tarnikTheme theme;
  // When Fusion cannot be created, the platform's default style stays in place.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) app.setStyle(fusion);
  app.setPalette(themePalette(theme));
  app.setStyleSheet(themeStyleSheet(theme));
  auto family = registerFontResource();
  // The palette and sheet stay applied; only the application font is left unchanged.
  if (!family) return base::Error::Wrap("install theme", family.error());
  QApplication::setFont(themeFont(*family, theme));
  return base::Status::Ok();
}

}  // namespace ui
