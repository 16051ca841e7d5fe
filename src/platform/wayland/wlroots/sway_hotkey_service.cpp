#include "platform/wayland/wlroots/sway_hotkey_service.h"

#include <sys/socket.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <QJsonObject>
#include <QStringList>

#include "platform/wayland/wlroots/sway_ipc.h"
#include "platform/x11/key_map.h"

namespace rollagram::platform::wayland {

QString SwayHotkeyService::bindingName(std::uint32_t keyCode, std::uint32_t modifiers) {
  if (keyCode > 0xffff) return {};
  // X keysyms and xkbcommon keysyms are the same numbers.
  const auto keysym = static_cast<xkb_keysym_t>(x11::keysymForMacKeyCode(static_cast<std::uint16_t>(keyCode)));
  if (keysym == 0) return {};
  char name[64];
  if (xkb_keysym_get_name(keysym, name, sizeof name) <= 0) return {};
  QStringList parts;
  if (modifiers & carbon::kCommand) parts << QStringLiteral("Ctrl");
  if (modifiers & carbon::kShift) parts << QStringLiteral("Shift");
  if (modifiers & carbon::kOption) parts << QStringLiteral("Mod1");
  if (modifiers & carbon::kControl) parts << QStringLiteral("Mod4");
  parts << QString::fromLatin1(name);
  return parts.join(QLatin1Char('+'));
}

SwayHotkeyService::SwayHotkeyService(std::string ipcPath, core::Scheduler& scheduler)
    : ipcPath_(std::move(ipcPath)), scheduler_(scheduler) {
  marker_ = QStringLiteral("rollagram-hotkey-%1").arg(getpid());
  commands_ = SwayIpc::connect(ipcPath_, nullptr);
  events_ = SwayIpc::connect(ipcPath_, nullptr);
  if (!commands_ || !events_) {
    commands_.reset();
    events_.reset();
    return;
  }
  const std::optional<QJsonDocument> reply = events_->request(SwayIpc::subscribe, QByteArrayLiteral("[\"binding\"]"));
  if (!reply || !reply->object().value(QStringLiteral("success")).toBool()) {
    commands_.reset();
    events_.reset();
    return;
  }
  listener_ = std::thread(&SwayHotkeyService::listen, this);
}

SwayHotkeyService::~SwayHotkeyService() {
  alive_->store(false);
  {
    std::lock_guard lock(mutex_);
    for (const auto& [handle, registration] : registrations_) {
      if (commands_) commands_->command(QStringLiteral("unbindsym ") + registration.combination);
    }
    registrations_.clear();
  }
  // Wakes the listener from its read.
  if (events_) shutdown(events_->fd(), SHUT_RDWR);
  if (listener_.joinable()) listener_.join();
}

HotkeyService::Result SwayHotkeyService::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                        std::uint32_t id) {
  if (!commands_) return {kUnavailable, 0};
  const QString combination = bindingName(keyCode, modifiers);
  if (combination.isEmpty()) return {kNoSuchKey, 0};
  std::lock_guard lock(mutex_);
  for (const auto& [handle, registration] : registrations_) {
    if (registration.combination == combination) return {kAlreadyRegistered, 0};
  }
  const Handle handle = nextHandle_++;
  if (!commands_->command(QStringLiteral("bindsym --no-repeat %1 nop %2 %3").arg(combination, marker_).arg(handle))) {
    return {kUnavailable, 0};
  }
  registrations_[handle] = {combination, id};
  return {0, handle};
}

void SwayHotkeyService::unregisterHotkey(Handle handle) {
  std::lock_guard lock(mutex_);
  const auto it = registrations_.find(handle);
  if (it == registrations_.end()) return;
  if (commands_) commands_->command(QStringLiteral("unbindsym ") + it->second.combination);
  registrations_.erase(it);
}

void SwayHotkeyService::setCallback(Callback callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

void SwayHotkeyService::listen() {
  const QString prefix = QStringLiteral("nop ") + marker_ + QLatin1Char(' ');
  while (alive_->load()) {
    const std::optional<SwayIpc::Message> message = events_->read();
    if (!message) return;
    if (message->type != SwayIpc::kBindingEvent) continue;
    const QString command =
        message->body.object().value(QStringLiteral("binding")).toObject().value(QStringLiteral("command")).toString();
    if (!command.startsWith(prefix)) continue;
    bool ok = false;
    const Handle handle = command.mid(prefix.size()).trimmed().toULongLong(&ok);
    if (ok) pressed(handle);
  }
}

void SwayHotkeyService::pressed(Handle handle) {
  scheduler_.post([this, handle, alive = alive_] {
    if (!alive->load()) return;
    Callback callback;
    std::uint32_t id = 0;
    {
      std::lock_guard lock(mutex_);
      const auto it = registrations_.find(handle);
      if (it == registrations_.end() || !callback_) return;
      callback = callback_;
      id = it->second.id;
    }
    callback(id);
  });
}

}  // namespace rollagram::platform::wayland
