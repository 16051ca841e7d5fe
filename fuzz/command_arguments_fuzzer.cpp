// `rollagram stitch|capture|ocr` with fuzzed words after the command: option parsing and every
// check on the values (regions, scales, positions, engines, output paths) up to where a display
// would be opened, which never happens here (DISPLAY is unset). The input is the command name on
// the first line and one argument a line after it.
#include <fcntl.h>
#include <unistd.h>

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QStringList>
#include <QTextStream>

#include "app/capture_command.h"
#include "app/stitch_command.h"
#include "core/settings.h"
#include "fuzz_files.h"
#include "ocr/ocr_command.h"

namespace {

constexpr int kMaxArguments = 48;
constexpr int kMaxArgumentLength = 256;
QString workFolder;

// A fresh folder for each input, holding only two small real images the arguments can name:
// outputs of one run (a stitched image scaled up) must not become the next run's inputs.
void freshWorkFolder() {
  QDir(workFolder).removeRecursively();
  QDir().mkpath(workFolder);
  if (::chdir(QFile::encodeName(workFolder).constData()) != 0) std::abort();
  QImage picture(48, 32, QImage::Format_RGB32);
  picture.fill(Qt::white);
  for (int y = 0; y < picture.height(); y += 4) picture.setPixel((y * 7) % picture.width(), y, qRgb(0, 0, 0));
  picture.save(QStringLiteral("a.png"));
  picture.mirrored().save(QStringLiteral("b.jpg"));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  QTemporaryDir& folder = rollagram::fuzz::startApplication(argc, argv);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("DBUS_SESSION_BUS_ADDRESS");  // no keyring lookups for the online engine's key
  setenv("ROLLAGRAM_OCRSPACE_API_KEY", "fuzz", 1);
  // Nothing may wait for input that never comes.
  const int devNull = ::open("/dev/null", O_RDONLY);
  if (devNull >= 0) ::dup2(devNull, STDIN_FILENO);
  // Relative names land in the private folder; names with a slash are made relative below.
  workFolder = folder.filePath(QStringLiteral("work"));
  // The online engine talks only to a closed loopback port.
  rollagram::core::Settings::shared().setString(QString::fromLatin1(rollagram::core::SettingsKey::ocrSpaceURL),
                                                QStringLiteral("http://127.0.0.1:9/parse/image"));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  const QList<QByteArray> lines = QByteArray(reinterpret_cast<const char*>(bytes), qsizetype(size)).split('\n');
  if (lines.isEmpty()) return 0;
  QStringList args;
  for (qsizetype i = 1; i < lines.size() && args.size() < kMaxArguments; ++i) {
    QString arg = QString::fromUtf8(lines[i].left(kMaxArgumentLength));
    // Files only in the private folder: a fuzzed "-o /some/where" must not write outside it.
    arg.replace(QLatin1Char('/'), QLatin1Char('_'));
    args << arg;
  }
  freshWorkFolder();
  QByteArray written;
  QBuffer device(&written);
  device.open(QIODevice::WriteOnly);
  QTextStream out(&device);
  QString errors;
  QTextStream err(&errors);
  const QByteArray command = lines.first();
  int status = 0;
  if (command == "stitch") {
    status = rollagram::app::runStitchCommand(args, out, err);
  } else if (command == "capture") {
    status = rollagram::app::runCaptureCommand(args, out, err);
  } else if (command == "ocr") {
    status = rollagram::ocr::runOcrCommand(args, out, err);
  } else {
    return 0;
  }
  if (status != 0 && status != 1 && status != 2) std::abort();
  err.flush();
  // Every failure says why in one line.
  if (status != 0 && (errors.isEmpty() || errors.count(QLatin1Char('\n')) != 1 || !errors.endsWith('\n'))) std::abort();
  return 0;
}
