// The window's theme and its embedded font, installed on the test's
// offscreen application exactly as the program installs them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QVBoxLayout>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "qt_app_environment.h"
#include "ui/badge.h"
#include "ui/column_rule.h"
#include "ui/columns_layout.h"
#include "ui/default_theme.h"
#include "ui/progress_bar.h"
#include "ui/theme.h"
#include "ui/theme_install.h"

namespace ui {
namespace {

const QString kFamily = QStringLiteral("Source Han Sans SC");
// The palette's background colour, which inkPixels measures against and the application palette's
// Window role must equal.
const QColor kBackground(0x18, 0x19, 0x1C);

TEST(TarnikTheme, PaletteHasItsExactColoursInEitherVariant) {
  struct Case {
    const char* name;
    QColor want;
  };
  // The same eighteen colours are expected for the dark and the light variant, so the theme
  // ignores the variant for its own names.
  const Case cases[] = {
      {"background", QColor(0x18, 0x19, 0x1C)},
      {"foreground", QColor(0xE7, 0xE9, 0xEE)},
      {"primary", QColor(0x4F, 0x8C, 0xFF)},
      {"hover", QColor(0x2A, 0x2C, 0x35)},
      {"focus", QColor(0x4F, 0x8C, 0xFF)},
      {"button", QColor(0x2A, 0x2C, 0x35)},
      {"inputBackground", QColor(0x2A, 0x2C, 0x35)},
      {"disabled", QColor(0x8A, 0x8F, 0x9B)},
      {"placeholder", QColor(0x8A, 0x8F, 0x9B)},
      {"inputBorder", QColor(0x34, 0x36, 0x3F)},
      {"separator", QColor(0x34, 0x36, 0x3F)},
      {"menuBackground", QColor(0x22, 0x23, 0x2A)},
      {"overlayBackground", QColor(0x22, 0x23, 0x2A)},
      {"scrollBar", QColor(0x34, 0x36, 0x3F)},
      {"shadow", QColor(0, 0, 0, 140)},
      {"error", QColor(0xFF, 0x6B, 0x6B)},
      {"success", QColor(0x3E, 0xCF, 0x8E)},
      {"warning", QColor(0xFF, 0xC8, 0x57)},
  };
  const tarnikTheme theme;
  for (const auto& c : cases) {
    for (ThemeVariant variant : {ThemeVariant::dark, ThemeVariant::light}) {
      EXPECT_EQ(theme.Color(c.name, variant), c.want) << c.name;
    }
  }
}

TEST(TarnikTheme, OnlyTheShadowIsTranslucent) {
  const tarnikTheme theme;
  const QColor shadow = theme.Color("shadow", ThemeVariant::light);
  // Alpha 140 of 255, and fully black, compared as one packed rgba value so no channel can drift
  // unnoticed.
  EXPECT_EQ(shadow.rgba(), qRgba(0, 0, 0, 140));
  // Background in the same light variant stays fully opaque.
  EXPECT_EQ(theme.Color("background", ThemeVariant::light).alpha(), 255);
}

TEST(TarnikTheme, OtherNamesComeFromTheStockDarkLook) {
  const tarnikTheme theme;
  // Each name differs from a palette name by case, a trailing space or not being there at all, and
  // must fall through to the stock dark colour.
  for (const char* name : {"Background", "background ", "SHADOW", "pressed", "selection",
                           "hyperlink", "disabledButton", "noSuchColour"}) {
    for (ThemeVariant variant : {ThemeVariant::dark, ThemeVariant::light}) {
      EXPECT_EQ(theme.Color(name, variant), defaultDarkColor(name)) << name;
    }
  }
  // Names are whole and case-sensitive: a capital B is not the palette's.
  EXPECT_NE(theme.Color("Background", ThemeVariant::dark), kBackground);
}

TEST(TarnikTheme, EveryTextStyleGetsTheEmbeddedFont) {
  const tarnikTheme theme;
  // The default TextStyle, with no flag set.
  const FontResource& regular = theme.Font({});
  // Compared by address: the theme hands out the one FontResource object itself.
  EXPECT_EQ(&regular, &fontResource());
  for (TextStyle style : {TextStyle{.bold = true}, TextStyle{.italic = true},
                          TextStyle{.monospace = true}, TextStyle{.symbol = true}}) {
    // Bold, italic, monospace and symbol styles all resolve to that same object.
    EXPECT_EQ(&theme.Font(style), &regular);
  }
  EXPECT_EQ(regular.name, "SourceHanSansSC-Medium.otf");
}

TEST(TarnikTheme, FontResourceHoldsTheWholeFontFile) {
  const FontResource& font = fontResource();
  // BRISQUEL_SOURCE_DIR comes from the build, so the test reads the font file from the source
  // tree.
  const auto file =
      std::filesystem::path(BRISQUEL_SOURCE_DIR) / "third_party/font/SourceHanSansSC-Medium.otf";
  // Equal sizes show the resource holds the whole file.
  EXPECT_EQ(font.content.size(), std::filesystem::file_size(file));
  // Fatal here so the four-byte read below never runs past a shorter buffer.
  ASSERT_GE(font.content.size(), 4u);
  // An OpenType font with CFF outlines starts with "OTTO".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.content.data()), 4), "OTTO");
}

TEST(TarnikTheme, SizesAndIcons) {
  const tarnikTheme theme;
  // The theme's size lookups and the free helpers must agree: padding 4, text 14.
  EXPECT_EQ(theme.Size("padding"), 4);
  EXPECT_EQ(theme.Size("text"), 14);
  EXPECT_EQ(themePadding(), 4);
  EXPECT_EQ(themeTextSize(), 14);
  EXPECT_FALSE(theme.Icon("viewRefresh").isNull());
  EXPECT_FALSE(theme.Icon("cancel").isNull());
  EXPECT_FALSE(theme.Icon("viewRefresh").pixmap(16, 16).isNull());
  // An unknown icon name yields a null icon.
  EXPECT_TRUE(theme.Icon("noSuchIcon").isNull());
}

TEST(ThemeInstall, AppliesToTheWholeApplication) {
  // Fatal, since every later check assumes the install succeeded; the error text is printed on
  // failure.
  ASSERT_TRUE(ui_testing::themeInstallStatus().ok())
      << ui_testing::themeInstallStatus().error().Text();
  // With a style sheet in force the application's style is a wrapper around
  // the real one, which the application owns.
  bool fusion = QApplication::style()->name() == QStringLiteral("fusion");
  // The wrapped fusion style is found among the application's QStyle children when the top-level
  // style is not fusion itself.
  for (const QStyle* style : qApp->findChildren<QStyle*>()) {
    fusion = fusion || style->name() == QStringLiteral("fusion");
  }
  EXPECT_TRUE(fusion);
  const QPalette palette = QApplication::palette();
  EXPECT_EQ(palette.color(QPalette::Window), kBackground);
  EXPECT_EQ(palette.color(QPalette::WindowText), QColor(0xE7, 0xE9, 0xEE));
  EXPECT_EQ(palette.color(QPalette::Button), QColor(0x2A, 0x2C, 0x35));
  EXPECT_EQ(palette.color(QPalette::Highlight), QColor(0x4F, 0x8C, 0xFF));
  // Disabled text takes the palette's disabled colour.
  EXPECT_EQ(palette.color(QPalette::Disabled, QPalette::Text), QColor(0x8A, 0x8F, 0x9B));
  const QString sheet = qApp->styleSheet();
  for (const char* selector : {"QPushButton {", "QPushButton:flat", "QLineEdit {", "QDialog {"}) {
    EXPECT_TRUE(sheet.contains(QLatin1String(selector))) << selector;
  }
  // The button colour 0x2A, 0x2C, 0x35 written in decimal is 42, 44, 53 with alpha 255.
  EXPECT_TRUE(sheet.contains(QStringLiteral("rgba(42, 44, 53, 255)")));  // the button colour
  // Matches the theme's text size of 14 and the embedded font's family.
  EXPECT_EQ(QApplication::font().pixelSize(), 14);
  EXPECT_EQ(QApplication::font().family(), kFamily);
}

TEST(FontResource, RegistersOnceUnderItsFamily) {
  // Registration returns the family name on success or an error to print.
  auto first = registerFontResource();
  ASSERT_TRUE(first.has_value()) << first.error().Text();
  EXPECT_EQ(*first, kFamily);
  // A second registration still succeeds with the same family.
  auto again = registerFontResource();
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, kFamily);
  EXPECT_TRUE(QFontDatabase::families().contains(kFamily));
}

TEST(FontResource, LabelsUseItAndTheGearFallsBack) {
  // A label with no font of its own takes the application font, so this checks the installed
  // default.
  QLabel label(QStringLiteral("文件"));
  EXPECT_EQ(QFontInfo(label.font()).family(), kFamily);
  // QRawFont exposes which characters the resolved font really has glyphs for.
  const QRawFont raw = QRawFont::fromFont(label.font());
  EXPECT_TRUE(raw.supportsCharacter(U'文'));
  EXPECT_TRUE(raw.supportsCharacter(U'⬇'));
  EXPECT_FALSE(raw.supportsCharacter(U'⚙'));  // drawn from a system font instead

  // The gear still shows: something other than the background is drawn.
  QLabel gear(QStringLiteral("⚙"));
  // Sized to its hint so the whole glyph is drawn.
  gear.resize(gear.sizeHint());
  // More than 10 ink pixels means the fallback glyph was drawn.
  EXPECT_GT(ui_testing::inkPixels(ui_testing::render(gear), kBackground), 10);
}

TEST(FontResource, ChineseCharactersDrawAsDistinctGlyphs) {
  // Missing glyphs all draw as the same empty box; real ones differ.
  QLabel a(QStringLiteral("文"));
  QLabel b(QStringLiteral("件"));
  // Both labels get the same fixed size so the two images differ only in what is drawn.
  a.resize(40, 40);
  b.resize(40, 40);
  const QImage imageA = ui_testing::render(a);
  const QImage imageB = ui_testing::render(b);
  EXPECT_GT(ui_testing::inkPixels(imageA, kBackground), 20);
  EXPECT_GT(ui_testing::inkPixels(imageB, kBackground), 20);
  // Different images rule out both being the same missing-glyph box.
  EXPECT_NE(imageA, imageB);
}

// Draws a badge, a bar and a row of columns into a PNG for a person to look
// at, when BRISQUEL_UI_SAMPLE names the file.
TEST(Sample, RendersBadgeBarAndColumns) {
  QWidget sample;
  // Fills with the palette's Window colour, so inkPixels can measure against kBackground.
  sample.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&sample);

  auto* heads = new QWidget;
  // Heads and row share rowColumns, so each value lines up under its head.
  auto* headLayout = new columnsLayout(rowColumns, heads);
  for (const char* text : {"文件", "状态", "进度", "阶段", "操作"}) {
    headLayout->addWidget(new QLabel(QString::fromUtf8(text)));
  }
  column->addWidget(heads);

  auto* row = new QWidget;
  auto* rowLayout = new columnsLayout(rowColumns, row);
  rowLayout->addWidget(new QLabel(QStringLiteral("会议录像_第一段.mp4")));
  rowLayout->addWidget(newBadge(QStringLiteral("上传中"), QColor(0x4F, 0x8C, 0xFF)));
  rowLayout->addWidget(newProgressBar(0.62f, QColor(0x4F, 0x8C, 0xFF)));
  rowLayout->addWidget(new QLabel(QStringLiteral("上传中 62%")));
  rowLayout->addWidget(new QPushButton(QStringLiteral("⚙ 设置")));
  column->addWidget(row);

  // Wide enough for all five columns.
  sample.resize(800, 120);
  sample.show();
  const QImage image = ui_testing::render(sample);
  // More than 500 ink pixels shows the texts, pill and bar were drawn at all.
  EXPECT_GT(ui_testing::inkPixels(image, kBackground), 500);
  // An unset or empty variable only skips saving; the render check above always runs.
  if (const char* path = std::getenv("BRISQUEL_UI_SAMPLE"); path != nullptr && *path != '\0') {
    EXPECT_TRUE(image.save(QString::fromLocal8Bit(path)));
  }
}

}  // namespace
}  // namespace ui
