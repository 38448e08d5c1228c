/*
 * Gives the compiled-in font bytes and registers them with Qt's font database, caching the family
 * name under a mutex so that calls racing at start-up register the font only once.
 */
#include "ui/font_resource.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QStringList>
#include <mutex>

#include "base/resource.h"

// Declares the compiled-in resource that BRISQUEL_RESOURCE reads below.
BRISQUEL_DECLARE_RESOURCE(fontResource)

namespace ui {

const FontResource& fontResource() {
  // A function-local static, built on the first call; C++ makes that first build run once even
  // across threads.
  static const FontResource resource{"SourceHanSansSC-Medium.otf", BRISQUEL_RESOURCE(fontResource)};
  return resource;
}

base::Result<QString> registerFontResource() {
  static std::mutex mu;
  static QString family;
  const std::lock_guard lock(mu);
  // An empty family means no successful registration yet; every failure below leaves it empty, so
  // a later call tries again, for example one made after the application object exists.
  if (!family.isEmpty()) return family;
  if (QGuiApplication::instance() == nullptr) {
    return base::Error("register font: no application object yet");
  }
  const FontResource& font = fontResource();
  if (font.content.empty()) return base::Error("register font: the font resource is empty");
  // The bytes live as long as the process, so Qt may keep pointing at them.
  const QByteArray data =
      QByteArray::fromRawData(reinterpret_cast<const char*>(font.content.data()),
                              static_cast<qsizetype>(font.content.size()));
  // Qt reports a font it cannot read with a negative id.
  const int id = QFontDatabase::addApplicationFontFromData(data);
  if (id < 0) return base::Error("register font: Qt cannot read " + std::string(font.name));
  const QStringList families = QFontDatabase::applicationFontFamilies(id);
  if (families.isEmpty())
    return base::Error("register font: no family in " + std::string(font.name));
  // Only the first family of the font is kept and given out from then on.
  family = families.first();
  return family;
}

}  // namespace ui
