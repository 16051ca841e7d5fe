#include "ocr/ocr_command.h"

#include <unistd.h>

#include <QCommandLineParser>
#include <QEventLoop>
#include <QGuiApplication>
#include <QImageReader>
#include <cstdio>
#include <memory>
#include <optional>

#include "capture/coordinates.h"
#include "capture/single_shot_capture.h"
#include "core/gui_application.h"
#include "core/qt_scheduler.h"
#include "core/quiet_stderr.h"
#include "ocr/ocr_space_client.h"
#include "ocr/text_delivery.h"
#include "ocr/vision_recognizer.h"
#include "platform/factory.h"

namespace rollagram::ocr {

namespace {

constexpr int kExitFailure = 1;
constexpr int kExitBadArguments = 2;

enum class Engine { onDevice, online };

struct Options {
  QString file;
  std::optional<QRect> region;  // top-left screen pixels
  Engine engine = Engine::onDevice;
};

std::optional<QRect> parseRegion(const QString& text) {
  const QStringList parts = text.split(QLatin1Char(','));
  if (parts.size() != 4) return std::nullopt;
  int values[4];
  for (int i = 0; i < 4; ++i) {
    bool ok = false;
    values[i] = parts[i].trimmed().toInt(&ok);
    if (!ok) return std::nullopt;
  }
  if (values[2] <= 0 || values[3] <= 0) return std::nullopt;
  return QRect(values[0], values[1], values[2], values[3]);
}

// Returns an error text, empty when the arguments are good.
QString parseOptions(const QStringList& args, Options& options) {
  QCommandLineParser parser;
  const QCommandLineOption region(QStringLiteral("region"), QString(), QStringLiteral("X,Y,W,H"));
  const QCommandLineOption engine(QStringLiteral("engine"), QString(), QStringLiteral("ENGINE"));
  parser.addOptions({region, engine});
  if (!parser.parse(QStringList{QStringLiteral("rollagram ocr")} + args)) return parser.errorText();
  const QStringList files = parser.positionalArguments();
  if (files.size() > 1) return QStringLiteral("unexpected argument '%1'").arg(files.at(1));
  if (parser.isSet(region) == !files.isEmpty()) return QStringLiteral("give an image FILE or --region X,Y,W,H");
  if (parser.isSet(region)) {
    options.region = parseRegion(parser.value(region));
    if (!options.region) {
      return QStringLiteral("--region '%1' is not X,Y,W,H in whole pixels with a positive size")
          .arg(parser.value(region));
    }
  } else {
    options.file = files.first();
  }
  options.engine = usesOCRSpace() ? Engine::online : Engine::onDevice;
  if (parser.isSet(engine)) {
    const QString name = parser.value(engine);
    if (name == QLatin1String("tesseract")) {
      options.engine = Engine::onDevice;
    } else if (name == QLatin1String("ocrspace")) {
      options.engine = Engine::online;
    } else {
      return QStringLiteral("--engine '%1' is not tesseract or ocrspace").arg(name);
    }
  }
  return {};
}

// Standard output carries only the text: status lines of the capture services go to standard
// error while the region is grabbed.
class StandardOutputToError {
 public:
  StandardOutputToError() {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    if (saved_ >= 0) dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~StandardOutputToError() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
  }
  StandardOutputToError(const StandardOutputToError&) = delete;
  StandardOutputToError& operator=(const StandardOutputToError&) = delete;

 private:
  int saved_ = -1;
};

// The region's image, or an error text.
QImage grabRegion(const QRect& pixels, core::Scheduler& scheduler, QString& failure) {
  std::string error;
  const std::string backend = platform::sessionBackend(&error);
  if (backend.empty()) {
    failure = QString::fromStdString(error);
    return {};
  }
  const StandardOutputToError quiet;
  const std::unique_ptr<platform::Platform> platform = platform::createPlatform(scheduler, backend, &error);
  if (!platform) {
    failure = QStringLiteral("cannot reach the display: %1").arg(QString::fromStdString(error));
    return {};
  }
  const capture::ScreenGeometry geometry = capture::ScreenGeometry::of(platform->windowSystem());
  const double scale = geometry.scale > 0 ? geometry.scale : 1.0;
  const QRectF points(pixels.x() / scale, geometry.heightPoints() - (pixels.y() + pixels.height()) / scale,
                      pixels.width() / scale, pixels.height() / scale);
  capture::SingleShotCapture capture(*platform, scheduler);
  QEventLoop loop;
  QImage image;
  capture.captureRegion(points, [&](capture::CaptureOutcome outcome) {
    if (outcome.ok()) {
      image = outcome.image;
    } else {
      failure = outcome.failure->description();
    }
    loop.quit();
  });
  loop.exec();
  if (image.isNull() && failure.isEmpty()) failure = QStringLiteral("the capture gave no image");
  return image;
}

Recognition recognize(const QImage& image, Engine engine, core::Scheduler& scheduler) {
  if (engine == Engine::onDevice) return recognizeWithVisionNow(image);
  QEventLoop loop;
  Recognition result;
  recognizeWithOCRSpace(
      image,
      [&](Recognition recognition) {
        result = std::move(recognition);
        loop.quit();
      },
      scheduler);
  loop.exec();
  return result;
}

}  // namespace

int runOcrCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  auto fail = [&](int status, const QString& message) {
    err << "rollagram ocr: " << message << "\n";
    err.flush();
    return status;
  };
  Options options;
  if (const QString bad = parseOptions(args, options); !bad.isEmpty()) return fail(kExitBadArguments, bad);

  const std::unique_ptr<QGuiApplication> app = core::guiApplicationIfMissing();
  core::QtScheduler scheduler;
  QImage image;
  if (options.region) {
    QString failure;
    image = grabRegion(*options.region, scheduler, failure);
    if (image.isNull()) return fail(kExitFailure, failure);
  } else {
    QImageReader reader(options.file);
    {
      const core::QuietStderr quiet;
      image = reader.read();
    }
    if (image.isNull()) {
      return fail(kExitBadArguments, QStringLiteral("cannot read '%1': %2").arg(options.file, reader.errorString()));
    }
  }

  const Recognition recognition = recognize(image, options.engine, scheduler);
  const std::optional<QString>& text = recognition.text;
  if (!text && !recognition.failure.isEmpty()) return fail(kExitFailure, recognition.failure);
  if (!text) return fail(kExitFailure, QStringLiteral("recognition failed (the system log says why)"));
  if (text->isEmpty()) return fail(kExitFailure, QStringLiteral("no text found"));
  out << *text << "\n";
  out.flush();
  return 0;
}

}  // namespace rollagram::ocr
