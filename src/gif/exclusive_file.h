#pragma once

#include <QString>
#include <optional>

namespace rollagram::gif {

// A file this process has just created and nobody else had: opened with
// O_CREAT|O_EXCL|O_NOFOLLOW and mode 0600. A name that is already taken (a file, a directory or
// a symbolic link planted in a shared temporary folder) is skipped, never followed or truncated.
struct ExclusiveFile {
  int fd = -1;  // open for writing; the caller closes it
  QString path;
};

// Tries "<stem><suffix>", then "<stem>-1<suffix>", "<stem>-2<suffix>", ... and gives up after
// kMaxExclusiveAttempts names or on any error other than "name taken".
inline constexpr int kMaxExclusiveAttempts = 1000;
std::optional<ExclusiveFile> createExclusiveFile(const QString& directory, const QString& stem, const QString& suffix);

// A new folder "<directory>/<prefix>XXXXXX" (random letters, retried until free) that only this
// user can enter (0700), or empty when none can be made. Inside it no other user can take or
// plant a name, as anyone can in a shared temporary folder.
QString createPrivateFolder(const QString& directory, const QString& prefix);

}  // namespace rollagram::gif
