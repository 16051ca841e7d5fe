#include "app/gif_command.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QGuiApplication>
#include <memory>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/image_files.h"
#include "core/gui_application.h"
#include "gif/gif_encoder.h"
#include "gif/gif_recorder.h"

namespace rollagram::app {
namespace {

// GIF delays are whole centiseconds and viewers stretch those under 2 cs, so 50 fps is the most
// a GIF can play as written.
constexpr int kMaxFps = 50;

struct GifOptions {
  int fps = gif::GIFRecorder::fps;
  QString output;
  QStringList frames;
};

// Returns an error text, empty when the arguments are good.
QString parseOptions(const QStringList& args, GifOptions& options) {
  QCommandLineParser parser;
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QCommandLineOption fps(QStringLiteral("fps"), QString(), QStringLiteral("N"));
  const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("OUT"));
  parser.addOptions({fps, output});
  if (!parser.parse(QStringList{QStringLiteral("rollagram gif")} + args)) return parser.errorText();

  if (!parser.isSet(output)) return QStringLiteral("missing -o OUT.gif");
  options.output = parser.value(output);
  if (QFileInfo(options.output).suffix().compare(QLatin1String("gif"), Qt::CaseInsensitive) != 0) {
    return QStringLiteral("cannot write '%1': the output must be a .gif file").arg(options.output);
  }
  options.frames = parser.positionalArguments();
  if (options.frames.isEmpty()) return QStringLiteral("no frames given");
  if (parser.isSet(fps)) {
    bool ok = false;
    options.fps = parser.value(fps).trimmed().toInt(&ok);
    if (!ok || options.fps < 1 || options.fps > kMaxFps) {
      return QStringLiteral("--fps '%1' is not a whole number from 1 to %2").arg(parser.value(fps)).arg(kMaxFps);
    }
  }
  return {};
}

}  // namespace

int runGifCommand(const QStringList& args, QTextStream& /*out*/, QTextStream& err) {
  auto fail = [&](int status, const QString& message) {
    err << "rollagram gif: " << message << "\n";
    err.flush();
    return status;
  };
  GifOptions options;
  if (const QString bad = parseOptions(args, options); !bad.isEmpty()) return fail(exitBadArguments, bad);
  const std::unique_ptr<QGuiApplication> app = core::guiApplicationIfMissing();

  std::vector<ImageFile> files = readImageFiles(options.frames, QImage::Format_ARGB32);
  std::vector<QImage> frames;
  frames.reserve(files.size());
  for (qsizetype k = 0; k < options.frames.size(); ++k) {
    const ImageFile& file = files[size_t(k)];
    if (file.image.isNull()) {
      return fail(exitBadArguments, QStringLiteral("cannot read image '%1': %2").arg(options.frames[k], file.error));
    }
    if (!frames.empty() && file.image.size() != files.front().image.size()) {
      return fail(exitBadArguments, QStringLiteral("frame '%1' is %2x%3 pixels but '%4' is %5x%6")
                                        .arg(options.frames[k])
                                        .arg(file.image.width())
                                        .arg(file.image.height())
                                        .arg(options.frames.front())
                                        .arg(files.front().image.width())
                                        .arg(files.front().image.height()));
    }
    const QImage scaled = gif::GIFRecorder::scaleDown(file.image);
    frames.push_back(scaled.isNull() ? file.image : scaled);
  }
  if (!gif::encodeGIF(frames, 1.0 / options.fps, QFileInfo(options.output).absoluteFilePath())) {
    return fail(exitFailure, QStringLiteral("cannot write '%1'").arg(options.output));
  }
  return exitSuccess;
}

}  // namespace rollagram::app
