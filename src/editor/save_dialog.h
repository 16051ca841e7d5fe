#pragma once

#include <QString>
#include <optional>
#include <utility>

#include "core/settings.h"

class QWidget;

namespace rollagram::editor {

// The save panel for an image: a file name proposed from the current time, the PNG / JPG / PDF
// choice starting at the default format. The chosen file and format, or nothing when cancelled.
std::optional<std::pair<QString, core::ImageFormat>> askImageSaveTarget(QWidget* parent);

}  // namespace rollagram::editor
