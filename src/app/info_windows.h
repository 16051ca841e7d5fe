#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

class QCheckBox;

namespace rollagram::app {

// The welcome window: the four steps of a capture, "Don't show again", "Get Started".
class GuideWindow : public QWidget {
  Q_OBJECT
 public:
  // `hotkeyTexts`: the current bindings of the five hotkeys (scrolling, region, OCR, repeat,
  // window) in the platform's form ("Ctrl+Shift+1"), named by the first step.
  GuideWindow(bool dontShowChecked, const QStringList& hotkeyTexts, QWidget* parent = nullptr);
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
