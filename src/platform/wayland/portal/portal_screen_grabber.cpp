#include "platform/wayland/portal/portal_screen_grabber.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QFile>
#include <QPainter>
#include <QUrl>
#include <cerrno>
#include <cstring>

#include "platform/wayland/portal/portal_request.h"

namespace rollagram::platform::wayland {

namespace {

// Enough for 16384 × 16384 pixels of PNG; a larger "picture" is not a screenshot.
constexpr qint64 kMaxPictureBytes = qint64(1) << 30;

GrabResult failure(PlatformError::Kind kind, int code, const QString& message) {
  GrabResult result;
  result.error = PlatformError{kind, QStringLiteral("PortalScreenGrabber"), code, message};
  return result;
}

}  // namespace

QImage readOwnPicture(const QString& path, qint64 maxBytes, QString* error) {
  const QByteArray name = QFile::encodeName(path);
  const int fd = open(name.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *error =
        QStringLiteral("cannot open the portal's picture %1: %2").arg(path, QString::fromLocal8Bit(strerror(errno)));
    return {};
  }
  struct stat info {};
  QByteArray bytes;
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != geteuid()) {
    *error = QStringLiteral("the portal's picture %1 is not a file of this user's: not read").arg(path);
  } else if (info.st_size > maxBytes) {
    *error = QStringLiteral("the portal's picture %1 is larger than any screen").arg(path);
  } else {
    bytes.resize(static_cast<qsizetype>(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t got = read(fd, bytes.data() + done, static_cast<size_t>(bytes.size() - done));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      done += got;
    }
    if (done != bytes.size()) *error = QStringLiteral("cannot read the portal's picture %1").arg(path);
  }
  close(fd);
  if (!error->isEmpty()) return {};
  QImage image = QImage::fromData(bytes);
  if (image.isNull()) {
    *error = QStringLiteral("the portal's picture %1 is not an image").arg(path);
    return {};
  }
  return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

PortalScreenGrabber::PortalScreenGrabber(std::function<QRect()> layout) : layout_(std::move(layout)) {}

GrabResult PortalScreenGrabber::grabScreens() {
  QVariantMap options;
  options.insert(QStringLiteral("interactive"), false);
  options.insert(QStringLiteral("modal"), false);
  const PortalResult answer = callPortal(QDBusConnection::sessionBus(), QStringLiteral("Screenshot"),
                                         QStringLiteral("Screenshot"), {QString()}, options);
  if (answer.error) {
    GrabResult result;
    result.error = answer.error;
    return result;
  }
  const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
  if (!uri.isLocalFile()) {
    return failure(PlatformError::Kind::failed, -4,
                   QStringLiteral("the desktop portal's screenshot is not a local file: %1").arg(uri.toString()));
  }
  QString problem;
  const QString path = uri.toLocalFile();
  GrabResult result;
  result.image = readOwnPicture(path, kMaxPictureBytes, &problem);
  if (!problem.isEmpty()) return failure(PlatformError::Kind::failed, -5, problem);
  // The file is a by-product of this grab, not something the user asked to keep.
  unlink(QFile::encodeName(path).constData());
  return result;
}

GrabResult PortalScreenGrabber::grabRegion(QRect region) {
  if (region.isEmpty()) return failure(PlatformError::Kind::failed, -2, QStringLiteral("empty region"));
  const QRect layout = layout_ ? layout_() : QRect();
  if (layout.isEmpty()) return failure(PlatformError::Kind::noDisplay, -1, QStringLiteral("no screens"));
  if (!region.intersects(layout)) {
    return failure(PlatformError::Kind::failed, -6, QStringLiteral("the region lies off the screen"));
  }
  GrabResult screens = grabScreens();
  if (!screens.ok()) return screens;
  if (screens.image.size() != layout.size()) {
    return failure(
        PlatformError::Kind::failed, -7,
        QStringLiteral("the portal's screenshot is %1 × %2 pixels for screens of %3 × %4: scaled screens are "
                       "not supported by portal grabs")
            .arg(screens.image.width())
            .arg(screens.image.height())
            .arg(layout.width())
            .arg(layout.height()));
  }
  GrabResult result;
  result.image = QImage(region.size(), QImage::Format_ARGB32_Premultiplied);
  if (result.image.isNull()) return failure(PlatformError::Kind::failed, -8, QStringLiteral("out of memory"));
  result.image.fill(0xff000000u);
  QPainter painter(&result.image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.drawImage(layout.topLeft() - region.topLeft(), screens.image);
  painter.end();
  return result;
}

GrabResult PortalScreenGrabber::grabWindow(WindowId window) {
  return failure(PlatformError::Kind::noWindow, -3,
                 QStringLiteral("no window %1: this desktop gives no window list to portal clients").arg(window));
}

}  // namespace rollagram::platform::wayland
