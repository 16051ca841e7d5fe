#include "gif/gif_mime_data.h"

#include <QFile>

namespace rollagram::gif {

std::unique_ptr<QMimeData> gifMimeData(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return nullptr;
  const QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) return nullptr;
  auto data = std::make_unique<QMimeData>();
  data->setData(QString::fromLatin1(kGIFMimeType), bytes);
  return data;
}

}  // namespace rollagram::gif
