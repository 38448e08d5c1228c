/*
 * Implements the shared application test helpers. It records the process's cache folder once,
 * before any test runs, so each UserDirs can point XDG_CACHE_HOME back at it. It also pumps Qt's
 * event queue, reads the toast layer's labels, and builds fake pickers and unused loopback
 * addresses.
 */
#include "app_testing.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QTimer>
#include <chrono>
#include <cstdlib>

#include "support/devstack.h"

namespace app_testing {
namespace {

// Empty when XDG_CACHE_HOME was unset at start; UserDirs then leaves the variable alone.
std::string processCacheDir;

// Notes the process's cache folder before any test changes it.
class CacheDirEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* dir = std::getenv("XDG_CACHE_HOME");
    processCacheDir = dir ? dir : "";
  }
};

// Registering during static initialisation lets gtest run SetUp before the first test.
[[maybe_unused]] auto* const cacheDirEnvironment =
    ::testing::AddGlobalTestEnvironment(new CacheDirEnvironment);

}  // namespace

UserDirs::UserDirs() {
  if (!processCacheDir.empty()) ::setenv("XDG_CACHE_HOME", processCacheDir.c_str(), 1);
}

void Drain() {
  // Three rounds, so that events posted and deletions deferred by the previous round's handlers
  // also run.
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

bool PumpUntil(const std::function<bool()>& pred) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!pred()) {
    if (std::chrono::steady_clock::now() > giveUp) return false;
    // Waits at most 50 ms per turn, so pred is checked again even when no event arrives.
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  return true;
}

QStringList ToastTexts(const ui::MainUI& m) {
  QStringList texts;
  for (const QLabel* label : m.toastLayer->findChildren<QLabel*>()) texts << label->text();
  return texts;
}

app::FilePicker FakePicker(base::Result<std::vector<std::string>> answer, int* opened) {
  return [answer, opened](std::function<void(base::Result<std::vector<std::string>>)> done) {
    if (opened) ++*opened;
    // A zero-delay timer delivers the answer, so done runs once control is back in the event loop
    // and never inside the picker call itself.
    QTimer::singleShot(0, [answer, done] { done(answer); });
  };
}

std::string DeadStsURL() {
  return "http://127.0.0.1:" + std::to_string(testing_support::UnusedLoopbackPort()) + "/api/sts";
}

std::vector<task::Task> Tasks(app::App& a) {
  return app::AppTestPeer::Manager(a).List();
}

std::string ConfigPath() {
  auto p = config::DefaultPath();
  // An empty string when no default path can be found.
  return p ? *p : std::string();
}

}  // namespace app_testing
