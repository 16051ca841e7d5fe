#include "viewer_process.h"

#include <QStringList>

namespace rollagram::e2e {

std::optional<QRect> startDocumentViewer(QProcess& viewer, const QProcessEnvironment& environment,
                                         const QString& documentFile, QPoint at, QSize viewport) {
  viewer.setProcessEnvironment(environment);
  viewer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  viewer.start(QStringLiteral(DOCUMENT_VIEWER),
               {documentFile, QString::number(at.x()), QString::number(at.y()), QString::number(viewport.width()),
                QString::number(viewport.height())});
  if (!viewer.waitForStarted(10000)) return std::nullopt;
  QString line;
  while (!line.startsWith(QLatin1String("ready")) && viewer.waitForReadyRead(20000)) {
    line = QString::fromUtf8(viewer.readLine()).trimmed();
  }
  const QStringList words = line.split(QLatin1Char(' '));
  if (words.size() != 5) return std::nullopt;
  return QRect(words[1].toInt(), words[2].toInt(), words[3].toInt(), words[4].toInt());
}

}  // namespace rollagram::e2e
