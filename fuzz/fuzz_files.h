#pragma once

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImageReader>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace rollagram::fuzz {

// One offscreen application and one private folder (files and settings) for the whole run.
inline QTemporaryDir& startApplication(int* argc, char*** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static QTemporaryDir folder;
  setenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit().constData(), 1);
  static QGuiApplication app(*argc, *argv);
  return folder;
}

// Writes the fuzzer's bytes as an image file. False when the header names a picture so large that
// decoding and processing it would take the run out of milliseconds (the commands accept such
// files; only the fuzzing skips them).
inline bool writeImageFile(const QString& path, const uint8_t* bytes, size_t size, qint64 maxPixels) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) std::abort();
  file.write(reinterpret_cast<const char*>(bytes), static_cast<qint64>(size));
  file.close();
  QImageReader reader(path);
  const QSize size2 = reader.size();
  return !size2.isValid() || qint64(size2.width()) * size2.height() <= maxPixels;
}

}  // namespace rollagram::fuzz
