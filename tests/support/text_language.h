#pragma once

#include <QStringList>

#include "core/texts.h"

namespace rollagram::test {

// Shows the program's texts in `languages` (such as {"zh_CN"}) while it lives, for tests that
// check the exact texts of one language; English again afterwards.
class ScopedTextLanguage {
 public:
  explicit ScopedTextLanguage(const QStringList& languages) { core::useLanguages(languages); }
  ~ScopedTextLanguage() { core::useLanguages({}); }
  ScopedTextLanguage(const ScopedTextLanguage&) = delete;
  ScopedTextLanguage& operator=(const ScopedTextLanguage&) = delete;
};

}  // namespace rollagram::test
