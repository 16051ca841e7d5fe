#pragma once

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/accessibility.h"

namespace rollagram::platform::fake {

// A hand-built accessibility node: every attribute is what the test set, absent ones cannot be
// read. Children hold their parent weakly, so a test keeps the root (or the window) alive.
class FakeAccessibleElement final : public AccessibleElement,
                                    public std::enable_shared_from_this<FakeAccessibleElement> {
 public:
  static std::shared_ptr<FakeAccessibleElement> make(std::optional<QString> role = std::nullopt);

  // Appends `child` and makes this element its parent; returns the child.
  std::shared_ptr<FakeAccessibleElement> add(std::shared_ptr<FakeAccessibleElement> child);

  std::optional<QString> roleValue;
  std::weak_ptr<FakeAccessibleElement> parentValue;
  std::vector<std::shared_ptr<FakeAccessibleElement>> childValues;
  std::optional<QPointF> positionValue;
  std::optional<QSizeF> sizeValue;
  std::shared_ptr<FakeAccessibleElement> scrollBarValue;
  std::optional<double> numberValue;
  std::shared_ptr<FakeAccessibleElement> contentsValue;
  // When set, position and value are read live from these (an element that follows its app).
  std::function<std::optional<QPointF>()> livePosition;
  std::function<std::optional<double>()> liveValue;

  std::optional<QString> role() override { return roleValue; }
  std::shared_ptr<AccessibleElement> parent() override { return parentValue.lock(); }
  std::vector<std::shared_ptr<AccessibleElement>> children() override;
  std::optional<QPointF> position() override { return livePosition ? livePosition() : positionValue; }
  std::optional<QSizeF> size() override { return sizeValue; }
  std::shared_ptr<AccessibleElement> verticalScrollBar() override { return scrollBarValue; }
  std::optional<double> value() override { return liveValue ? liveValue() : numberValue; }
  std::shared_ptr<AccessibleElement> contents() override { return contentsValue; }
};

class FakeAccessibility final : public Accessibility {
 public:
  void setTrusted(bool trusted);
  void setFocusedElement(std::shared_ptr<AccessibleElement> element);
  void setApplicationWindows(std::int32_t pid, std::vector<std::shared_ptr<AccessibleElement>> windows);
  void addApplicationWindow(std::int32_t pid, std::shared_ptr<AccessibleElement> window);
  int windowReads() const;  // how often applicationWindows() was asked

  bool isTrusted() override;
  std::shared_ptr<AccessibleElement> focusedElement() override;
  std::vector<std::shared_ptr<AccessibleElement>> applicationWindows(std::int32_t pid) override;

 private:
  mutable std::mutex mutex_;
  bool trusted_ = false;
  std::shared_ptr<AccessibleElement> focused_;
  std::map<std::int32_t, std::vector<std::shared_ptr<AccessibleElement>>> windows_;
  int windowReads_ = 0;
};

}  // namespace rollagram::platform::fake
