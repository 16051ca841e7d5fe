#include "platform/x11/x11_hotkey_service.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/x11/connection.h"
#include "platform/x11/key_map.h"

// X11 headers last: their macros clash with Qt names.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace rollagram::platform::x11 {

namespace {

// The bits a press may carry besides the grabbed ones without changing what was meant.
constexpr unsigned int kModifierBits =
    ShiftMask | LockMask | ControlMask | Mod1Mask | Mod2Mask | Mod3Mask | Mod4Mask | Mod5Mask;

}  // namespace

X11HotkeyService::X11HotkeyService(const std::string& displayName, core::Scheduler& scheduler) : scheduler_(scheduler) {
  std::string reason;
  connection_ = Connection::open(displayName, &reason);
  if (!connection_) return;
  findNumLockMask();
  // A held key then repeats as presses without releases in between, so repeats can be told
  // from new presses: one press of a hotkey is one delivery, however long it is held.
  Bool supported = False;
  XkbSetDetectableAutoRepeat(connection_->display(), True, &supported);
  watchSocket();
}

void X11HotkeyService::watchSocket() {
  // Key events of the grabs arrive on this connection; nothing else is selected.
  if (notifier_ || QCoreApplication::instance() == nullptr) return;
  notifier_ = std::make_unique<QSocketNotifier>(ConnectionNumber(connection_->display()), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

X11HotkeyService::~X11HotkeyService() {
  notifier_.reset();
  if (connection_ && !connection_->isLost()) {
    for (const auto& [handle, grab] : shared_->grabs) ungrab(grab);
    XSync(connection_->display(), False);
  }
  shared_->grabs.clear();
  shared_->callback = nullptr;
}

unsigned int X11HotkeyService::xModifiers(std::uint32_t carbonModifiers) {
  unsigned int mask = 0;
  if (carbonModifiers & carbon::kCommand) mask |= ControlMask;
  if (carbonModifiers & carbon::kShift) mask |= ShiftMask;
  if (carbonModifiers & carbon::kOption) mask |= Mod1Mask;
  if (carbonModifiers & carbon::kControl) mask |= Mod4Mask;
  return mask;
}

void X11HotkeyService::findNumLockMask() {
  Display* display = connection_->display();
  numLockMask_ = 0;
  const KeyCode numLock = XKeysymToKeycode(display, XK_Num_Lock);
  XModifierKeymap* map = XGetModifierMapping(display);
  if (map == nullptr) return;
  for (int modifier = 0; numLock != 0 && modifier < 8; ++modifier) {
    for (int k = 0; k < map->max_keypermod; ++k) {
      if (map->modifiermap[modifier * map->max_keypermod + k] == numLock) numLockMask_ = 1u << modifier;
    }
  }
  XFreeModifiermap(map);
  // A keymap that puts Num Lock on a modifier of the bindings cannot ignore it.
  if (numLockMask_ & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) numLockMask_ = 0;
}

std::vector<unsigned int> X11HotkeyService::lockVariants() const {
  // Caps Lock and Num Lock must not stop a binding; without a Num Lock modifier the list would
  // name each grab twice.
  std::vector<unsigned int> variants{0, LockMask};
  if (numLockMask_ != 0) variants.insert(variants.end(), {numLockMask_, LockMask | numLockMask_});
  return variants;
}

HotkeyService::Result X11HotkeyService::registerHotkey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                       std::uint32_t id) {
  if (!connection_ || connection_->isLost()) return {kUnavailable, 0};
  Display* display = connection_->display();
  const unsigned long keysym = keyCode <= 0xFFFF ? keysymForMacKeyCode(static_cast<std::uint16_t>(keyCode)) : 0;
  const KeyCode keycode = keysym != 0 ? XKeysymToKeycode(display, keysym) : 0;
  if (keycode == 0) return {kNoSuchKey, 0};
  watchSocket();  // in case the service was made before the application object
  const Grab grab{keycode, xModifiers(modifiers), id};
  for (const auto& [handle, held] : shared_->grabs) {
    if (held.keycode == grab.keycode && held.modifiers == grab.modifiers) return {kAlreadyRegistered, 0};
  }

  int status = 0;
  {
    ErrorTrap trap(display);
    for (unsigned int variant : lockVariants()) {
      XGrabKey(display, grab.keycode, grab.modifiers | variant, connection_->root(), False, GrabModeAsync,
               GrabModeAsync);
    }
    status = trap.finish();
  }
  if (connection_->isLost()) status = kUnavailable;
  // The sync may have read pending presses off the socket, where the notifier no longer sees them.
  readEvents();
  if (status != 0) {
    // Some variants may have been taken before the refusal; none of them stays.
    ungrab(grab);
    XSync(display, False);
    return {status, 0};
  }
  const Handle handle = nextHandle_++;
  shared_->grabs[handle] = grab;
  return {0, handle};
}

void X11HotkeyService::ungrab(const Grab& grab) {
  Display* display = connection_->display();
  ErrorTrap trap(display);
  for (unsigned int variant : lockVariants())
    XUngrabKey(display, grab.keycode, grab.modifiers | variant, connection_->root());
  trap.finish();
}

void X11HotkeyService::unregisterHotkey(Handle handle) {
  const auto found = shared_->grabs.find(handle);
  if (found == shared_->grabs.end()) return;
  const Grab grab = found->second;
  shared_->grabs.erase(found);
  if (!connection_ || connection_->isLost()) return;
  ungrab(grab);
  readEvents();
}

void X11HotkeyService::setCallback(Callback callback) { shared_->callback = std::move(callback); }

void X11HotkeyService::readEvents() {
  if (!connection_) return;
  Display* display = connection_->display();
  while (!connection_->isLost() && XPending(display) > 0) {
    XEvent event;
    XNextEvent(display, &event);
    if (event.type == MappingNotify) {
      XRefreshKeyboardMapping(&event.xmapping);
      continue;
    }
    if (event.type == KeyRelease) {
      held_.erase(event.xkey.keycode);
      continue;
    }
    if (event.type != KeyPress) continue;
    const unsigned int pressed = event.xkey.state & kModifierBits & ~(LockMask | numLockMask_);
    for (const auto& [handle, grab] : shared_->grabs) {
      if (grab.keycode != event.xkey.keycode || grab.modifiers != pressed) continue;
      // The grab gets the key's release too, so a key still held here is repeating.
      if (!held_.insert(grab.keycode).second) break;
      // Looked up again on delivery: an unregister in between takes the press back.
      scheduler_.post([weak = std::weak_ptr<Shared>(shared_), handle = handle, id = grab.id] {
        const auto shared = weak.lock();
        if (!shared || shared->grabs.count(handle) == 0 || !shared->callback) return;
        const Callback callback = shared->callback;  // the callback may replace itself
        callback(id);
      });
      break;  // one registration per combination
    }
  }
  // A lost server leaves the socket readable for good; stop watching it.
  if (connection_->isLost() && notifier_) notifier_->setEnabled(false);
}

}  // namespace rollagram::platform::x11
