#include "app/stitch_command.h"

#include <QCommandLineParser>
#include <QGuiApplication>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#include "app/command_line.h"
#include "app/image_files.h"
#include "app/image_output.h"
#include "app/stitch_warnings.h"
#include "core/gui_application.h"
#include "stitch/coordinate_stitcher.h"
#include "stitch/records.h"

namespace rollagram::app {
namespace {

struct StitchOptions {
  std::optional<std::vector<double>> positions;  // points, one per frame
  double scale = 1.0;
  QString output;  // "-" = PNG on standard output
  QStringList frames;
};

// An argument error: one line for the user, exit status 2.
struct BadArgument {
  QString message;
};

constexpr double kMaxScale = 8;

std::optional<double> parseNumber(const QString& text) {
  bool ok = false;
  const double value = text.trimmed().toDouble(&ok);
  if (!ok || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<BadArgument> parseOptions(const QStringList& args, StitchOptions& options) {
  QCommandLineParser parser;
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QCommandLineOption positions(QStringLiteral("positions"), QString(), QStringLiteral("Y0,Y1,..."));
  const QCommandLineOption scale(QStringLiteral("scale"), QString(), QStringLiteral("S"));
  const QCommandLineOption output(QStringLiteral("o"), QString(), QStringLiteral("OUT"));
  parser.addOptions({positions, scale, output});
  if (!parser.parse(QStringList{QStringLiteral("rollagram stitch")} + args)) return BadArgument{parser.errorText()};
  if (const QString repeated = repeatedOption(parser, {positions, scale, output}); !repeated.isEmpty())
    return BadArgument{repeated};

  if (!parser.isSet(output)) return BadArgument{QStringLiteral("missing -o OUT")};
  options.output = parser.value(output);
  if (outputFormat(options.output).isEmpty()) {
    return BadArgument{
        QStringLiteral("cannot write '%1': use a .png, .jpg or .pdf file, or - for PNG on standard output")
            .arg(options.output)};
  }
  options.frames = parser.positionalArguments();
  if (options.frames.isEmpty()) return BadArgument{QStringLiteral("no frames given")};

  if (parser.isSet(scale)) {
    const std::optional<double> value = parseNumber(parser.value(scale));
    // No screen has more than a few pixels per point; a large scale would only inflate sizes.
    if (!value || *value <= 0 || *value > kMaxScale) {
      return BadArgument{QStringLiteral("--scale '%1' is not a number above 0 and at most %2")
                             .arg(parser.value(scale))
                             .arg(kMaxScale)};
    }
    options.scale = *value;
  }
  if (parser.isSet(positions)) {
    std::vector<double> values;
    for (const QString& word : parser.value(positions).split(QLatin1Char(','))) {
      const std::optional<double> value = parseNumber(word);
      if (!value) return BadArgument{QStringLiteral("--positions value '%1' is not a number").arg(word)};
      values.push_back(*value);
    }
    if (values.size() != static_cast<size_t>(options.frames.size())) {
      return BadArgument{
          QStringLiteral("--positions has %1 values for %2 frames").arg(values.size()).arg(options.frames.size())};
    }
    options.positions = std::move(values);
  }
  return std::nullopt;
}

// Decoded on all cores at once; a fault is still reported for the first frame, in order, that has one.
std::optional<BadArgument> readFrames(const QStringList& paths, std::vector<QImage>& images) {
  std::vector<ImageFile> files = readImageFiles(paths, QImage::Format_ARGB32_Premultiplied);
  for (qsizetype k = 0; k < paths.size(); ++k) {
    const QString& path = paths[k];
    QImage& image = files[size_t(k)].image;
    if (image.isNull())
      return BadArgument{QStringLiteral("cannot read image '%1': %2").arg(path, files[size_t(k)].error)};
    if (!images.empty() && image.size() != images.front().size()) {
      return BadArgument{QStringLiteral("frame '%1' is %2x%3 pixels but '%4' is %5x%6")
                             .arg(path)
                             .arg(image.width())
                             .arg(image.height())
                             .arg(paths.front())
                             .arg(images.front().width())
                             .arg(images.front().height())};
    }
    images.push_back(std::move(image));
  }
  return std::nullopt;
}

// The frames with their given positions (points), or with none: the stitcher measures every pair.
std::vector<stitch::CapturedFrame> framesFrom(const std::vector<QImage>& images, const StitchOptions& options) {
  std::vector<stitch::CapturedFrame> frames;
  for (size_t i = 0; i < images.size(); ++i) {
    stitch::CapturedFrame frame;
    frame.image = images[i];
    frame.timestamp = static_cast<double>(i);
    if (options.positions) frame.scrollY = (*options.positions)[i];
    frames.push_back(std::move(frame));
  }
  return frames;
}

}  // namespace

int runStitchCommand(const QStringList& args, QTextStream& out, QTextStream& err) {
  auto fail = [&](int status, const QString& message) {
    err << "rollagram stitch: " << message << "\n";
    err.flush();
    return status;
  };

  StitchOptions options;
  if (const std::optional<BadArgument> bad = parseOptions(args, options)) return fail(exitBadArguments, bad->message);
  if (const QString problem = outputProblem(options.output); !problem.isEmpty()) {
    return fail(exitFailure, QStringLiteral("cannot write '%1': %2").arg(options.output, problem));
  }
  const std::unique_ptr<QGuiApplication> app = core::guiApplicationIfMissing();

  std::vector<QImage> images;
  if (const std::optional<BadArgument> bad = readFrames(options.frames, images)) {
    return fail(exitBadArguments, bad->message);
  }

  const stitch::StitchResult result =
      stitch::CoordinateStitcher().stitch(framesFrom(images, options), {}, options.scale);
  if (result.image.isNull()) return fail(exitFailure, QStringLiteral("stitching the frames failed"));
  for (const QString& warning : stitchWarnings(result)) err << "rollagram stitch: warning: " << warning << "\n";
  err.flush();

  QString error;
  if (!writeImage(overWhite(result.image), options.output, out, error)) {
    return fail(exitFailure, QStringLiteral("cannot write '%1': %2").arg(options.output, error));
  }
  return exitSuccess;
}

}  // namespace rollagram::app
