#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>
#include <memory>

namespace rollagram::core {

// Why `path` cannot be written safely, or empty when it can: a link another user owns is not
// followed (in a shared folder it could point at the victim's files), something that is not a
// regular file is not replaced, and the folder must exist and take new files.
QString outputPathProblem(const QString& path);

// Writes a file as a whole or not at all: into a new private file beside the target (created
// with O_EXCL, so nothing planted is followed), renamed over the target only when every byte was
// written. A link of the user's own is followed, as people expect of their links. Every short
// write is completed or reported (Qt's file device reports a write that ran out of space part
// way as a success), with the system's reason.
class SafeFileWriter {
 public:
  SafeFileWriter();
  ~SafeFileWriter();  // cancels an uncommitted write
  SafeFileWriter(const SafeFileWriter&) = delete;
  SafeFileWriter& operator=(const SafeFileWriter&) = delete;

  bool open(const QString& path, QString& error);
  QIODevice& device();
  // The system's reason when a write to device() failed ("No space left on device"), else empty.
  QString writeFailure() const;
  bool commit(QString& error);
  void cancel();

 private:
  class CompleteWrites;
  QString target_;
  QString temporary_;
  QFile file_;
  int fd_ = -1;
  std::unique_ptr<CompleteWrites> writes_;
};

// `data` written whole through SafeFileWriter, or false with the reason in `error`.
bool writeFileSafely(const QString& path, const QByteArray& data, QString& error);

}  // namespace rollagram::core
