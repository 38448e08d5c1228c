/*
 * Registers a gtest global environment whose SetUp creates one offscreen QApplication and installs
 * the theme on it before any test runs, keeping the install result for tests to read. It also
 * gives helpers that draw a widget into an RGB32 image and count the pixels that stand apart from
 * a background colour.
 */
#include "qt_app_environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "ui/theme_install.h"

namespace ui_testing {
namespace {

// Empty until SetUp runs, so themeInstallStatus must only be called from tests.
std::optional<base::Status> installStatus;

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // No display is needed or wanted: draw into memory.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    app_ = std::make_unique<QApplication>(argc_, argv_);
    installStatus = ui::installTheme(*app_);
  }
  void TearDown() override { app_.reset(); }

 private:
  // QApplication keeps references to argc and argv, so they live as members for as long as app_.
  int argc_ = 1;
  char name_[16] = "ui_widgets_test";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] auto* const environment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace

const base::Status& themeInstallStatus() {
  return *installStatus;
}

QImage render(QWidget& widget) {
  return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

int inkPixels(const QImage& image, const QColor& background) {
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor c = image.pixelColor(x, y);
      const int diff = std::abs(c.red() - background.red()) +
                       std::abs(c.green() - background.green()) +
                       std::abs(c.blue() - background.blue());
      // A summed channel distance above 60 counts as ink, so slight anti-aliasing tints do not.
      if (diff > 60) ++count;
    }
  }
  return count;
}

}  // namespace ui_testing
