#pragma once

#include <QProcess>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace rollagram::e2e {

// Starts the scrollable document viewer on the test's X server at (x, y) and waits until it says
// where its document area is on the screen; nothing when it did not start or say so.
std::optional<QRect> startDocumentViewer(QProcess& viewer, const QProcessEnvironment& environment,
                                         const QString& documentFile, QPoint at, QSize viewport);

}  // namespace rollagram::e2e
