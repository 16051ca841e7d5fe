#pragma once

#include <QPointF>
#include <QSizeF>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace rollagram::platform {

// One node of another application's accessibility tree. Every read may fail (nothing).
// Geometry in top-left screen pixels.
class AccessibleElement {
 public:
  virtual ~AccessibleElement() = default;

  // "AXScrollArea", "AXWebArea", ... (the role names the tracking logic looks for).
  virtual std::optional<QString> role() = 0;
  virtual std::shared_ptr<AccessibleElement> parent() = 0;
  virtual std::vector<std::shared_ptr<AccessibleElement>> children() = 0;
  virtual std::optional<QPointF> position() = 0;
  virtual std::optional<QSizeF> size() = 0;
  virtual std::shared_ptr<AccessibleElement> verticalScrollBar() = 0;
  // A scroll bar's value: the scrolled fraction, 0 to 1.
  virtual std::optional<double> value() = 0;
  virtual std::shared_ptr<AccessibleElement> contents() = 0;
};

// Reads of other applications' accessibility trees.
class Accessibility {
 public:
  virtual ~Accessibility() = default;

  // Whether reads can succeed at all; when false every read yields nothing.
  virtual bool isTrusted() = 0;
  // The element holding keyboard focus anywhere in the session.
  virtual std::shared_ptr<AccessibleElement> focusedElement() = 0;
  // The windows of the application with process id `pid`.
  virtual std::vector<std::shared_ptr<AccessibleElement>> applicationWindows(std::int32_t pid) = 0;

 protected:
  Accessibility() = default;
  Accessibility(const Accessibility&) = delete;
  Accessibility& operator=(const Accessibility&) = delete;
};

// Accessibility where there is none: untrusted, every read empty.
class UnavailableAccessibility final : public Accessibility {
 public:
  bool isTrusted() override { return false; }
  std::shared_ptr<AccessibleElement> focusedElement() override { return nullptr; }
  std::vector<std::shared_ptr<AccessibleElement>> applicationWindows(std::int32_t) override { return {}; }
};

}  // namespace rollagram::platform
