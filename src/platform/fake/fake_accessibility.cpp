#include "platform/fake/fake_accessibility.h"

namespace rollagram::platform::fake {

std::shared_ptr<FakeAccessibleElement> FakeAccessibleElement::make(std::optional<QString> role) {
  auto element = std::make_shared<FakeAccessibleElement>();
  element->roleValue = std::move(role);
  return element;
}

std::shared_ptr<FakeAccessibleElement> FakeAccessibleElement::add(std::shared_ptr<FakeAccessibleElement> child) {
  child->parentValue = weak_from_this();
  childValues.push_back(child);
  return child;
}

std::vector<std::shared_ptr<AccessibleElement>> FakeAccessibleElement::children() {
  return {childValues.begin(), childValues.end()};
}

void FakeAccessibility::setTrusted(bool trusted) {
  std::lock_guard lock(mutex_);
  trusted_ = trusted;
}

void FakeAccessibility::setFocusedElement(std::shared_ptr<AccessibleElement> element) {
  std::lock_guard lock(mutex_);
  focused_ = std::move(element);
}

void FakeAccessibility::setApplicationWindows(std::int32_t pid,
                                              std::vector<std::shared_ptr<AccessibleElement>> windows) {
  std::lock_guard lock(mutex_);
  windows_[pid] = std::move(windows);
}

void FakeAccessibility::addApplicationWindow(std::int32_t pid, std::shared_ptr<AccessibleElement> window) {
  std::lock_guard lock(mutex_);
  windows_[pid].push_back(std::move(window));
}

int FakeAccessibility::windowReads() const {
  std::lock_guard lock(mutex_);
  return windowReads_;
}

bool FakeAccessibility::isTrusted() {
  std::lock_guard lock(mutex_);
  return trusted_;
}

std::shared_ptr<AccessibleElement> FakeAccessibility::focusedElement() {
  std::lock_guard lock(mutex_);
  return trusted_ ? focused_ : nullptr;
}

std::vector<std::shared_ptr<AccessibleElement>> FakeAccessibility::applicationWindows(std::int32_t pid) {
  std::lock_guard lock(mutex_);
  ++windowReads_;
  if (!trusted_) return {};
  auto it = windows_.find(pid);
  return it == windows_.end() ? std::vector<std::shared_ptr<AccessibleElement>>{} : it->second;
}

}  // namespace rollagram::platform::fake
