#include "platform/wayland/wlroots/sway_window_system.h"

#include <unistd.h>

#include <QFile>
#include <QJsonArray>
#include <algorithm>

#include "platform/wayland/connection.h"
#include "platform/wayland/input_region.h"
#include "platform/wayland/layer_picture.h"
#include "platform/wayland/output_services.h"
#include "platform/wayland/wlroots/sway_ipc.h"
#include "platform/wayland/wlroots/wlr_input_injector.h"

namespace rollagram::platform::wayland {

namespace {

QRect rectOf(const QJsonValue& value) {
  const QJsonObject rect = value.toObject();
  return QRect(rect.value(QStringLiteral("x")).toInt(), rect.value(QStringLiteral("y")).toInt(),
               rect.value(QStringLiteral("width")).toInt(), rect.value(QStringLiteral("height")).toInt());
}

QString processName(std::int32_t pid) {
  if (pid <= 0) return {};
  QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
  if (!comm.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(comm.readAll()).trimmed();
}

// Children in focus order (most recently focused first), then any the focus list leaves out.
std::vector<QJsonObject> childrenByFocus(const QJsonObject& node) {
  std::vector<QJsonObject> children;
  for (const char* key : {"nodes", "floating_nodes"}) {
    for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) children.push_back(child.toObject());
  }
  const QJsonArray focus = node.value(QStringLiteral("focus")).toArray();
  auto rank = [&](const QJsonObject& child) {
    const qint64 id = child.value(QStringLiteral("id")).toInteger();
    for (qsizetype i = 0; i < focus.size(); ++i) {
      if (focus.at(i).toInteger() == id) return i;
    }
    return focus.size();
  };
  std::stable_sort(children.begin(), children.end(),
                   [&](const QJsonObject& a, const QJsonObject& b) { return rank(a) < rank(b); });
  return children;
}

void collect(const QJsonObject& node, bool onScreenOnly, std::vector<WindowInfo>& windows) {
  const QString type = node.value(QStringLiteral("type")).toString();
  if (type == QLatin1String("workspace") &&
      node.value(QStringLiteral("name")).toString().startsWith(QLatin1String("__i3"))) {
    return;  // the scratchpad: windows put away
  }
  const bool isWindow =
      (type == QLatin1String("con") || type == QLatin1String("floating_con")) && node.contains(QStringLiteral("pid"));
  if (isWindow) {
    WindowInfo window;
    window.id = static_cast<WindowId>(node.value(QStringLiteral("id")).toInteger());
    const QRect outer = rectOf(node.value(QStringLiteral("rect")));
    const QRect inner = rectOf(node.value(QStringLiteral("window_rect")));
    window.bounds = QRect(outer.topLeft() + inner.topLeft(), inner.size());
    window.pid = node.value(QStringLiteral("pid")).toInt();
    window.identifier = node.value(QStringLiteral("app_id")).toString();
    if (window.identifier.isEmpty()) {
      // XWayland windows have a WM_CLASS instead of an app id.
      window.identifier =
          node.value(QStringLiteral("window_properties")).toObject().value(QStringLiteral("class")).toString();
    }
    window.ownerName = processName(window.pid);
    if (window.ownerName.isEmpty()) window.ownerName = window.identifier;
    window.title = node.value(QStringLiteral("name")).toString();
    window.isOnScreen = node.value(QStringLiteral("visible")).toBool();
    if (window.isOnScreen || !onScreenOnly) windows.push_back(window);
  }
  for (const QJsonObject& child : childrenByFocus(node)) collect(child, onScreenOnly, windows);
}

}  // namespace

std::vector<WindowInfo> windowsOfSwayTree(const QJsonObject& tree, bool onScreenOnly) {
  std::vector<WindowInfo> windows;
  collect(tree, onScreenOnly, windows);
  // Visible windows first: a window on another workspace is never in front of one on screen.
  std::stable_partition(windows.begin(), windows.end(), [](const WindowInfo& window) { return window.isOnScreen; });
  return windows;
}

SwayWindowSystem::SwayWindowSystem(Connection& connection, std::string ipcPath, WlrInputInjector& injector)
    : connection_(connection), ipcPath_(std::move(ipcPath)), injector_(injector) {}

SwayWindowSystem::~SwayWindowSystem() = default;

std::optional<QJsonObject> SwayWindowSystem::tree() {
  std::lock_guard lock(mutex_);
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!ipc_) ipc_ = SwayIpc::connect(ipcPath_, nullptr);
    if (!ipc_) return std::nullopt;
    if (std::optional<QJsonDocument> reply = ipc_->request(SwayIpc::getTree)) return reply->object();
    ipc_.reset();
  }
  return std::nullopt;
}

std::vector<DisplayInfo> SwayWindowSystem::displays() { return displaysOf(connection_); }

QSize SwayWindowSystem::screenSize() { return screenSizeOf(connection_); }

double SwayWindowSystem::scaleFactor() { return scaleFactorOf(connection_); }

QPoint SwayWindowSystem::pointerLocation() { return injector_.lastPointerLocation().value_or(QPoint(0, 0)); }

void SwayWindowSystem::warpPointer(QPoint location) { injector_.movePointer(location); }

std::vector<WindowInfo> SwayWindowSystem::windows(bool onScreenOnly) {
  const std::optional<QJsonObject> root = tree();
  if (!root) return {};
  return windowsOfSwayTree(*root, onScreenOnly);
}

std::optional<QString> SwayWindowSystem::identifierOfProcess(std::int32_t pid) {
  for (const WindowInfo& window : windows(false)) {
    if (window.pid == pid && !window.identifier.isEmpty()) return window.identifier;
  }
  return std::nullopt;
}

std::optional<WindowId> SwayWindowSystem::focusedWindow() {
  const std::optional<QJsonObject> root = tree();
  if (!root) return std::nullopt;
  std::vector<QJsonObject> pending{*root};
  while (!pending.empty()) {
    const QJsonObject node = pending.back();
    pending.pop_back();
    if (node.value(QStringLiteral("focused")).toBool() && node.contains(QStringLiteral("pid")))
      return static_cast<WindowId>(node.value(QStringLiteral("id")).toInteger());
    for (const char* key : {"nodes", "floating_nodes"}) {
      for (const QJsonValue& child : node.value(QLatin1String(key)).toArray()) pending.push_back(child.toObject());
    }
  }
  return std::nullopt;
}

bool SwayWindowSystem::activateWindow(WindowId id) {
  std::lock_guard lock(mutex_);
  if (!ipc_) ipc_ = SwayIpc::connect(ipcPath_, nullptr);
  return ipc_ && ipc_->command(QStringLiteral("[con_id=%1] focus").arg(id));
}

std::unique_ptr<OverlayPicture> SwayWindowSystem::showOverlayPicture(const QRect& pixels, const QImage& picture) {
  return showLayerPicture(connection_.displayName(), pixels, picture);
}

bool SwayWindowSystem::placeOwnWindow(const QString& title, const QRect& pixels, bool takesFocus) {
  // The title is matched whole, and only among this process's windows.
  const QString criteria = QStringLiteral("[pid=%1 title=\"^%2$\"]").arg(::getpid()).arg(title);
  const QString move = QStringLiteral("move absolute position %1 %2").arg(pixels.x()).arg(pixels.y());
  std::lock_guard lock(mutex_);
  if (!ipc_) ipc_ = SwayIpc::connect(ipcPath_, nullptr);
  if (!ipc_) return false;
  if (!placementRules_.contains(title)) {
    // A rule, not a command after the window appears: it is applied as the window is mapped, so
    // the window is never seen tiled or in the wrong place, and never takes the focus unasked.
    const QString rule =
        QStringLiteral("for_window %1 \"floating enable, border none, sticky enable, %2\"").arg(criteria, move);
    if (!ipc_->command(rule)) return false;
    if (!takesFocus && !ipc_->command(QStringLiteral("no_focus ") + criteria)) return false;
    placementRules_.insert(title);
    return true;
  }
  // Shown already: moved now (sway says "no matching node" while it is not mapped).
  ipc_->command(criteria + QLatin1Char(' ') + move);
  return true;
}

bool SwayWindowSystem::letInputThrough(QWindow* window, bool through) { return setInputTransparent(window, through); }

std::optional<QRect> SwayWindowSystem::windowBounds(WindowId id) {
  for (const WindowInfo& window : windows(true)) {
    if (window.id == id) return window.bounds;
  }
  return std::nullopt;
}

}  // namespace rollagram::platform::wayland
