#pragma once

#include <QImage>
#include <QString>
#include <QTextStream>
#include <memory>

namespace rollagram::app {

// At start, before anything opens a file: closed standard streams are held by /dev/null, and
// SIGPIPE and SIGXFSZ are ignored so that failed writes are reported.
void guardStandardStreams();

// "png", "jpeg" or "pdf" for an output path by its extension ("-" is PNG on standard output);
// empty when the extension is not one the commands write.
QString outputFormat(const QString& output);

// Why `output` cannot be written (checked before a capture, so that none is lost to a bad
// path), or empty.
QString outputProblem(const QString& output);

// Saved files and standard output get images over opaque white, as the editor's exports do,
// without an alpha channel.
QImage overWhite(const QImage& image);

// Writes `image` to `output` in the format its extension names. A file is written beside the
// target and renamed into place (no partial file; an old file survives a failure; another user's
// link is not followed); "-" writes PNG to the device behind `out` (standard output when it has
// no device). False with the reason in `error` when it fails.
bool writeImage(const QImage& image, const QString& output, QTextStream& out, QString& error);

}  // namespace rollagram::app
