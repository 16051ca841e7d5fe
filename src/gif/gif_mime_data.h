#pragma once

#include <QMimeData>
#include <QString>
#include <memory>

namespace rollagram::gif {

inline constexpr const char* kGIFMimeType = "image/gif";

// The whole file as "image/gif" clipboard data, or null when the file cannot be read.
// QClipboard::setMimeData takes ownership: pass it result.release().
std::unique_ptr<QMimeData> gifMimeData(const QString& path);

}  // namespace rollagram::gif
