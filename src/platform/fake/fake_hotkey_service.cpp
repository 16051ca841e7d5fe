#include "platform/fake/fake_hotkey_service.h"

namespace rollagram::platform::fake {

namespace {
constexpr std::uint32_t kModifierBits = carbon::kCommand | carbon::kShift | carbon::kOption | carbon::kControl;
}  // namespace

FakeHotkeyService::FakeHotkeyService(core::Scheduler& scheduler) : scheduler_(scheduler) {}

FakeHotkeyService::~FakeHotkeyService() = default;

std::uint64_t FakeHotkeyService::combination(std::uint32_t keyCode, std::uint32_t modifiers) {
  return (static_cast<std::uint64_t>(keyCode) << 32) | (modifiers & kModifierBits);
}

HotkeyService::Result FakeHotkeyService::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                        std::uint32_t id) {
  if (keyCode > kHighestKeyCode) return {kNoSuchKey, 0};
  const std::uint64_t wanted = combination(keyCode, modifiers);
  if (const auto found = refused_.find(wanted); found != refused_.end()) return {found->second, 0};
  for (const auto& [handle, held] : shared_->registrations) {
    if (combination(held.keyCode, held.modifiers) == wanted) return {kAlreadyRegistered, 0};
  }
  const Handle handle = nextHandle_++;
  shared_->registrations[handle] = Registration{handle, keyCode, modifiers, id};
  return {0, handle};
}

void FakeHotkeyService::unregisterHotkey(Handle handle) { shared_->registrations.erase(handle); }

void FakeHotkeyService::setCallback(Callback callback) { shared_->callback = std::move(callback); }

int FakeHotkeyService::press(std::uint32_t keyCode, std::uint32_t modifiers) {
  int matched = 0;
  for (const auto& [handle, held] : shared_->registrations) {
    if (combination(held.keyCode, held.modifiers) != combination(keyCode, modifiers)) continue;
    ++matched;
    scheduler_.post([weak = std::weak_ptr<Shared>(shared_), handle = handle, id = held.id] {
      const auto shared = weak.lock();
      if (!shared || shared->registrations.count(handle) == 0 || !shared->callback) return;
      const Callback callback = shared->callback;
      callback(id);
    });
  }
  return matched;
}

std::vector<FakeHotkeyService::Registration> FakeHotkeyService::registrations() const {
  std::vector<Registration> all;
  for (const auto& [handle, registration] : shared_->registrations) all.push_back(registration);
  return all;
}

bool FakeHotkeyService::isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const {
  for (const auto& [handle, held] : shared_->registrations) {
    if (combination(held.keyCode, held.modifiers) == combination(keyCode, modifiers)) return true;
  }
  return false;
}

void FakeHotkeyService::refuse(std::uint32_t keyCode, std::uint32_t modifiers, int status) {
  if (status == 0) {
    refused_.erase(combination(keyCode, modifiers));
  } else {
    refused_[combination(keyCode, modifiers)] = status;
  }
}

}  // namespace rollagram::platform::fake
