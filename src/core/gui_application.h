#pragma once

#include <QGuiApplication>
#include <memory>

namespace rollagram::core {

// Image plugins, fonts and the clipboard need a GUI application; a command-line run without one
// gets an offscreen one. Null when the process already has an application.
std::unique_ptr<QGuiApplication> guiApplicationIfMissing();

}  // namespace rollagram::core
