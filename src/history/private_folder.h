#pragma once

#include <QByteArray>
#include <QString>

namespace rollagram::history {

// A folder only this user can use, held open: files are created, read and removed relative to the
// folder that was checked, so replacing its path afterwards (a planted symbolic link) changes nothing.
class PrivateFolder {
 public:
  // Creates the folder (mode 0700, missing parents too) when absent, then checks and opens it.
  // Refused, with the reason in refusal(), when it is a symbolic link, not a folder, owned by
  // another user or writable by other users. A folder of ours that others may only read or enter
  // is narrowed to 0700.
  static PrivateFolder open(const QString& path);
  // A folder that is not used, with the reason.
  static PrivateFolder refused(const QString& path, const QString& reason);

  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  bool isOpen() const { return fd_ >= 0; }
  const QString& path() const { return path_; }
  const QString& refusal() const { return refusal_; }

  // Creates the file exclusively (mode 0600); a partly written file is removed again.
  bool writeFile(const QString& name, const QByteArray& data) const;
  // The file's bytes; empty when it is missing, not a regular file or unreadable.
  QByteArray readFile(const QString& name) const;
  bool removeFile(const QString& name) const;

 private:
  int fd_ = -1;
  QString path_;
  QString refusal_;
};

// Where the thumbnails go: $XDG_RUNTIME_DIR/rollagram_history (the user's own temporary folder,
// emptied at logout), or <temporary directory>/rollagram-<uid>/rollagram_history when there is no
// runtime folder.
QString defaultHistoryFolder();

// The default folder opened; the per-user folder in the shared temporary directory is checked too.
PrivateFolder openDefaultHistoryFolder();

}  // namespace rollagram::history
