#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

#include "app/app_delegate.h"
#include "capture/fake_world.h"
#include "core/log.h"
#include "core/settings.h"
#include "history/capture_history.h"

namespace rollagram::app::testing {

// Dialogs that are recorded instead of shown, answered from a script (first button by default).
struct RecordedDialogs : UserDialogs {
  std::vector<Alert> alerts;
  std::deque<int> answers;
  std::optional<std::pair<QString, core::ImageFormat>> imageTarget;
  std::optional<QString> fileTarget;
  int saveImageQuestions = 0;

  // Runs while an alert is open, as the user could act meanwhile (a dialog has its own event loop).
  std::function<void(const Alert&)> whileAlertOpen;

  int runAlert(const Alert& alert) override {
    alerts.push_back(alert);
    if (whileAlertOpen) whileAlertOpen(alert);
    if (answers.empty()) return 0;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::optional<QString> askSaveFile(const QString&, const QString&, const QString&) override { return fileTarget; }
  std::optional<std::pair<QString, core::ImageFormat>> askSaveImage() override {
    ++saveImageQuestions;
    return imageTarget;
  }
  QStringList messages() const {
    QStringList list;
    for (const Alert& a : alerts) list << a.message;
    return list;
  }
};

// The application on the fake desktop (one 1920 × 1080 monitor) on virtual time, with its own
// settings file and autostart folder.
class ShellTest : public ::testing::Test {
 protected:
  ShellTest() {
    // The history's thumbnails go to a private runtime folder of this test program, never the user's.
    static QTemporaryDir runtime;
    static const bool runtimeSet = qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    (void)runtimeSet;
    history::CaptureHistory::shared().clear();
    core::Settings::setShared(std::make_shared<core::Settings>(folder.filePath(QStringLiteral("settings.ini"))));
    core::Settings::shared().setBool(core::SettingsKey::hasSeenGuide, true);
  }
  ~ShellTest() override {
    delegate.reset();
    QApplication::processEvents();
    core::Settings::setShared(nullptr);
  }

  // Creates and starts the application; tests set up the desktop first.
  AppDelegate& launch() {
    delegate = std::make_unique<AppDelegate>(world.platform, world.scheduler, dialogs);
    delegate->autostartFolder = folder.filePath(QStringLiteral("autostart"));
    delegate->applicationDidFinishLaunching();
    return *delegate;
  }
  // Runs queued work and lets virtual time pass.
  void advance(double seconds) {
    world.scheduler.advance(seconds);
    QApplication::processEvents();
  }

  QTemporaryDir folder;
  rollagram::testing::FakeWorld world;
  RecordedDialogs dialogs;
  core::Log::Capture log;
  std::unique_ptr<AppDelegate> delegate;
};

}  // namespace rollagram::app::testing
