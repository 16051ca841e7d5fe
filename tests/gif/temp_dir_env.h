#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace rollagram::testing {

// Points QDir::tempPath() at a fresh directory for the test's lifetime, so files written to
// "the temporary folder" can be counted and inspected.
class TempDirEnv {
 public:
  TempDirEnv() : previous_(qgetenv("TMPDIR")), hadPrevious_(qEnvironmentVariableIsSet("TMPDIR")) {
    qputenv("TMPDIR", QFile::encodeName(dir_.path()));
  }
  ~TempDirEnv() {
    if (hadPrevious_) {
      qputenv("TMPDIR", previous_);
    } else {
      qunsetenv("TMPDIR");
    }
  }
  TempDirEnv(const TempDirEnv&) = delete;
  TempDirEnv& operator=(const TempDirEnv&) = delete;

  QString path() const { return dir_.path(); }
  QString filePath(const QString& name) const { return dir_.filePath(name); }
  // Every entry, hidden ones and symbolic links included.
  QStringList entries() const {
    return QDir(dir_.path())
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  }

 private:
  QTemporaryDir dir_;
  QByteArray previous_;
  bool hadPrevious_;
};

}  // namespace rollagram::testing
