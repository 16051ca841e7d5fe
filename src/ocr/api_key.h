#pragma once

#include <QString>
#include <functional>

namespace rollagram::ocr {

// The online service's API key lives in the desktop keyring (service "rollagram", key
// "ocr_space_api_key"), or in the ROLLAGRAM_OCRSPACE_API_KEY environment variable, which wins.
// It is never written to the settings file or to a log line.
inline constexpr const char* kApiKeyEnvironment = "ROLLAGRAM_OCRSPACE_API_KEY";
inline constexpr int kKeyringWaitMs = 3000;

// Reads the key and calls completion on the calling (main) thread's event loop; an empty key when
// there is none or no keyring answers within waitMs. Never calls completion inside the call.
void readApiKey(std::function<void(QString key)> completion, int waitMs = kKeyringWaitMs);

// The same, waiting in a local event loop (the command line).
QString readApiKeyNow(int waitMs = kKeyringWaitMs);

// Stores the key in the keyring (an empty key removes it); completion gets an error text, empty on
// success. For the preferences window.
void writeApiKey(const QString& key, std::function<void(QString error)> completion);

}  // namespace rollagram::ocr
