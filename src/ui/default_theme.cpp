/*
 * Holds the stock dark colours, named sizes and icons as constant tables and finds a name in each
 * by a linear scan. A name missing from its table gives a neutral value: a fully transparent
 * colour, size 0 or a null icon. An icon is built anew on each call, from the desktop's icon theme
 * with a Qt style pixmap behind it, and only once a QApplication exists.
 */
#include "ui/default_theme.h"

#include <QApplication>
#include <QStyle>
#include <array>
#include <utility>

namespace ui {
namespace {

// One colour-table entry: the name asked for and a packed QRgb, alpha included.
struct namedColor {
  std::string_view name;
  QRgb rgba;
};

// Stock dark colours. Several are translucent overlays drawn over a surface.
constexpr std::array kDarkColors{
    namedColor{"background", qRgba(0x17, 0x17, 0x18, 0xff)},
    namedColor{"button", qRgba(0x28, 0x28, 0x29, 0xff)},
    namedColor{"disabledButton", qRgba(0x28, 0x28, 0x29, 0xff)},
    namedColor{"disabled", qRgba(0x39, 0x39, 0x3a, 0xff)},
    namedColor{"error", qRgba(0xf4, 0x43, 0x36, 0xff)},
    namedColor{"focus", qRgba(0x29, 0x6f, 0xf6, 0x7f)},
    namedColor{"foreground", qRgba(0xf3, 0xf3, 0xf3, 0xff)},
    namedColor{"foregroundOnError", qRgba(0x17, 0x17, 0x18, 0xff)},
    namedColor{"foregroundOnPrimary", qRgba(0x17, 0x17, 0x18, 0xff)},
    namedColor{"foregroundOnSuccess", qRgba(0x17, 0x17, 0x18, 0xff)},
    namedColor{"foregroundOnWarning", qRgba(0x17, 0x17, 0x18, 0xff)},
    namedColor{"headerBackground", qRgba(0x1b, 0x1b, 0x1b, 0xff)},
    namedColor{"hover", qRgba(0xff, 0xff, 0xff, 0x0f)},
    namedColor{"hyperlink", qRgba(0x29, 0x6f, 0xf6, 0xff)},
    namedColor{"inputBackground", qRgba(0x20, 0x20, 0x23, 0xff)},
    namedColor{"inputBorder", qRgba(0x39, 0x39, 0x3a, 0xff)},
    namedColor{"menuBackground", qRgba(0x28, 0x28, 0x29, 0xff)},
    namedColor{"overlayBackground", qRgba(0x18, 0x18, 0x18, 0xff)},
    namedColor{"placeholder", qRgba(0xb2, 0xb2, 0xb2, 0xff)},
    namedColor{"pressed", qRgba(0xff, 0xff, 0xff, 0x66)},
    namedColor{"primary", qRgba(0x29, 0x6f, 0xf6, 0xff)},
    namedColor{"scrollBar", qRgba(0xff, 0xff, 0xff, 0x99)},
    namedColor{"selection", qRgba(0x29, 0x6f, 0xf6, 0x3f)},
    namedColor{"separator", qRgba(0x00, 0x00, 0x00, 0xff)},
    namedColor{"shadow", qRgba(0x00, 0x00, 0x00, 0x66)},
    namedColor{"success", qRgba(0x43, 0xf4, 0x36, 0xff)},
    namedColor{"warning", qRgba(0xff, 0x98, 0x00, 0xff)},
};

// One size-table entry: the name asked for and its size, a float like the layout arithmetic.
struct namedSize {
  std::string_view name;
  float size;
};

// Both the colour table and this one hold an "inputBorder"; each lookup reads only its own table,
// so the two never meet.
constexpr std::array kSizes{
    namedSize{"captionText", 11},   namedSize{"headingText", 24}, namedSize{"iconInline", 20},
    namedSize{"innerPadding", 8},   namedSize{"inputBorder", 1},  namedSize{"inputRadius", 4},
    namedSize{"lineSpacing", 4},    namedSize{"padding", 4},      namedSize{"scrollBar", 12},
    namedSize{"scrollBarSmall", 3}, namedSize{"separator", 1},    namedSize{"subHeadingText", 18},
    namedSize{"text", 14},
};

// One icon-table entry: the name asked for, the freedesktop icon name tried first, and the Qt
// style pixmap used when the desktop theme has no such icon.
struct namedIcon {
  std::string_view name;
  const char* freedesktopName;
  QStyle::StandardPixmap fallback;
};

// The desktop's icon theme first; Qt's own pixmaps where the desktop has none.
const std::array kIcons{
    namedIcon{"cancel", "process-stop", QStyle::SP_DialogCancelButton},
    namedIcon{"confirm", "dialog-ok", QStyle::SP_DialogOkButton},
    namedIcon{"delete", "edit-delete", QStyle::SP_TrashIcon},
    namedIcon{"document", "text-x-generic", QStyle::SP_FileIcon},
    namedIcon{"error", "dialog-error", QStyle::SP_MessageBoxCritical},
    namedIcon{"folderOpen", "document-open", QStyle::SP_DirOpenIcon},
    namedIcon{"help", "help-contents", QStyle::SP_MessageBoxQuestion},
    namedIcon{"info", "dialog-information", QStyle::SP_MessageBoxInformation},
    namedIcon{"viewRefresh", "view-refresh", QStyle::SP_BrowserReload},
    namedIcon{"warning", "dialog-warning", QStyle::SP_MessageBoxWarning},
};

}  // namespace

// The first entry with an equal name wins.
QColor defaultDarkColor(std::string_view name) {
  for (const namedColor& c : kDarkColors) {
    if (c.name == name) return QColor::fromRgba(c.rgba);
  }
  // Alpha 0, so anything painted in an unknown colour does not show.
  return QColor::fromRgba(qRgba(0, 0, 0, 0));
}

// Same scan as for colours; an unknown name gives 0.
float defaultSize(std::string_view name) {
  for (const namedSize& s : kSizes) {
    if (s.name == name) return s.size;
  }
  return 0;
}

QIcon defaultIcon(std::string_view name) {
  for (const namedIcon& icon : kIcons) {
    // Only a known name reaches the application check; an unknown name gives a null icon with or
    // without an application.
    if (icon.name != name) continue;
    // Qt's styles exist only once the widget application does.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) return {};
    // The fallback is built on every call; QIcon::fromTheme returns it when the desktop theme has
    // no icon of that name.
    const QIcon fallback = QApplication::style()->standardIcon(icon.fallback);
    return QIcon::fromTheme(QString::fromLatin1(icon.freedesktopName), fallback);
  }
  // No entry matched.
  return {};
}

}  // namespace ui
