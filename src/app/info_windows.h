#pragma once

#include <QWidget>
#include <functional>

class QCheckBox;

namespace rollagram::app {

// The welcome window: the four steps of a capture, "Don't show again", "Get Started".
class GuideWindow : public QWidget {
  Q_OBJECT
 public:
  // `scrollingKeys` and `regionKeys`: the current bindings in the platform's form ("Ctrl+Shift+1"),
  // shown where the step text names the keys.
  GuideWindow(bool dontShowChecked, const QString& scrollingKeys, const QString& regionKeys, QWidget* parent = nullptr);
  QCheckBox* dontShowBox() const { return dontShow_; }
  std::function<void(bool)> onDontShowChanged;
  std::function<void()> onClose;

 protected:
  // Escape does what "Get Started" does.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QCheckBox* dontShow_ = nullptr;
};

// Name, version and what the program does.
class AboutWindow : public QWidget {
  Q_OBJECT
 public:
  explicit AboutWindow(const QString& version, const QString& build, QWidget* parent = nullptr);
  std::function<void()> onClose;
};

}  // namespace rollagram::app
