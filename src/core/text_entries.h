#pragma once

#include <span>

namespace rollagram::core {

// One user-visible text: its key and its English text, with the key repeated as the
// translation's disambiguation (what Qt's lupdate reads from QT_TRANSLATE_NOOP3).
struct TextEntry {
  const char* key;
  struct {
    const char* text;
    const char* comment;
  } english;
};

// Every text of the interface, in the order translators see them.
std::span<const TextEntry> textEntries();

}  // namespace rollagram::core
