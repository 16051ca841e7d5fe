#include "real_app_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <cstdio>
#include <cstring>

#include "support/real_corpus.h"
#include "support/row_comparison.h"

// Xlib's macros clash with Qt's names: include it last.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace rollagram::e2e {

using testing::XDriver;

const char* windowManagerName(WindowManager manager) {
  return manager == WindowManager::openbox ? "openbox" : "no window manager";
}

QImage Truth::expected(int regionHeight) const {
  return image.copy(0, 0, image.width(), std::min(image.height(), endOffset + regionHeight));
}

void report(const TableRow& row) {
  const double perThousand = row.rows > 0 ? row.seconds * 1000.0 / row.rows : 0.0;
  char line[400];
  std::snprintf(line, sizeof line, "| %-34s | %-15s | %6d | %7d | %9d | %-5s | %8d | %7.1f | %11.2f |\n",
                row.application.c_str(), row.mode.c_str(), row.frames, row.rows, row.trueRows, row.exact ? "yes" : "NO",
                row.unproven, row.seconds, perThousand);
  std::printf(
      "| application                        | mode            | frames | rows    | true rows | exact | unproven "
      "| seconds | s/1000 rows |\n%s",
      line);
  std::fflush(stdout);
  // One write per row with O_APPEND: rows of tests running side by side do not interleave.
  const QString dir = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR);
  QDir().mkpath(dir);
  const int fd = ::open(QString(dir + QStringLiteral("/real-app-captures.txt")).toLocal8Bit().constData(),
                        O_WRONLY | O_CREAT | O_APPEND, 0644);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, line, std::strlen(line));
    ::close(fd);
  }
}

Scene::~Scene() {
  openbox_.stop();
  x_.close();
  server_.stop();
}

bool Scene::start(const QSize& screen, WindowManager manager, std::string* error) {
  if (!dir_.isValid()) {
    *error = "no temporary folder";
    return false;
  }
  if (!server_.start({.width = screen.width(), .height = screen.height()}, error)) return false;
  display_ = server_.display();
  if (!x_.open(display_, error)) return false;
  x_.parkPointer();
  manager_ = manager;
  if (manager == WindowManager::openbox) {
    if (!openbox_.start(display_, {QStringLiteral("openbox"), {QStringLiteral("--sm-disable")}, {}}, error))
      return false;
    // Openbox names itself on the root window once it manages the screen.
    Display* display = x_.display();
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const bool managing = testing::waitUntil(
        [&] {
          Atom type = 0;
          int format = 0;
          unsigned long count = 0, after = 0;
          unsigned char* data = nullptr;
          const bool found = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW,
                                                &type, &format, &count, &after, &data) == Success &&
                             count == 1;
          if (data) XFree(data);
          return found;
        },
        20000, 50);
    if (!managing) {
      *error = "openbox did not take over the screen: " + openbox_.output();
      return false;
    }
  }
  return true;
}

CaptureRun Scene::capture(const QRect& region, const QStringList& options, const QString& name,
                          const std::function<void()>& whileRunning) {
  CaptureRun run;
  const QString out = path(name + QStringLiteral(".png"));
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("DISPLAY"), QString::fromStdString(display_));
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("ROLLAGRAM_LOG"), QStringLiteral("stderr"));
  process.setProcessEnvironment(env);
  const QString regionText =
      QStringLiteral("%1,%2,%3,%4").arg(region.x()).arg(region.y()).arg(region.width()).arg(region.height());
  QElapsedTimer timer;
  timer.start();
  process.start(QStringLiteral(ROLLAGRAM_BINARY), QStringList{QStringLiteral("capture"), QStringLiteral("--region"),
                                                              regionText, QStringLiteral("--scrolling")} +
                                                      options + QStringList{QStringLiteral("-o"), out});
  if (!process.waitForStarted(10000)) {
    run.err = QStringLiteral("rollagram did not start");
    return run;
  }
  if (whileRunning) {
    // The person starts scrolling once the capture holds its first frame.
    process.setReadChannel(QProcess::StandardError);
    while (!run.err.contains(QLatin1String("frames kept: 1")) && process.waitForReadyRead(20000)) {
      run.err += QString::fromUtf8(process.readAllStandardError());
    }
    if (run.err.contains(QLatin1String("frames kept: 1"))) whileRunning();
    // The stream shows the last picture within a frame interval; then the person stops the capture.
    QThread::msleep(600);
    process.terminate();
  }
  if (!process.waitForFinished(180000)) {
    process.kill();
    process.waitForFinished(5000);
  }
  run.seconds = static_cast<double>(timer.elapsed()) / 1000.0;
  run.err += QString::fromUtf8(process.readAllStandardError());
  run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  if (run.status == 0) run.image = QImage(out).convertToFormat(QImage::Format_RGB32);

  static const QRegularExpression stopLine(QStringLiteral("\\[rollagram\\] stop: (\\d+) frames"));
  static const QRegularExpression frameLine(QStringLiteral("autoFrame #(\\d+): .* mode=(\\w+)"));
  static const QRegularExpression bandLine(QStringLiteral("with a striped band at row (\\d+)"));
  for (const QString& line : run.err.split(QLatin1Char('\n'))) {
    if (const auto m = stopLine.match(line); m.hasMatch()) run.frames = m.captured(1).toInt();
    if (const auto m = frameLine.match(line); m.hasMatch() && m.captured(1).toInt() > 0) {
      if (!run.modes.contains(m.captured(2))) run.modes << m.captured(2);
    }
    if (line.startsWith(QLatin1String("rollagram capture: warning:"))) {
      ++run.unproven;
      if (const auto m = bandLine.match(line); m.hasMatch()) run.bandRows.push_back(m.captured(1).toInt());
    }
  }
  return run;
}

bool hasInk(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      if (line[x] != first) return true;
    }
  }
  return false;
}

std::optional<int> locate(const QImage& grab, const Truth& truth) {
  if (grab.isNull() || grab.width() != truth.image.width()) return std::nullopt;
  const std::vector<int> found =
      support::findInTruth(grab.convertToFormat(QImage::Format_RGB32), truth.image,
                           std::max(truth.staticTop, truth.clippedTop), truth.columnBegin, truth.columnLimit(), 2);
  if (found.size() != 1) return std::nullopt;
  return found.front();
}

::testing::AssertionResult matchesTruth(const CaptureRun& run, const Truth& truth, int regionHeight,
                                        bool withoutBands) {
  if (run.status != 0 || run.image.isNull())
    return ::testing::AssertionFailure() << "the capture failed (status " << run.status << ")";
  QImage result = run.image;
  if (withoutBands && !run.bandRows.empty()) {
    // Each band is kSeparatorRows (8) rows high, at the row the program named.
    constexpr int kBandRows = 8;
    QImage cut(result.width(), result.height() - kBandRows * static_cast<int>(run.bandRows.size()),
               QImage::Format_RGB32);
    int to = 0;
    size_t band = 0;
    for (int y = 0; y < result.height(); ++y) {
      if (band < run.bandRows.size() && y >= run.bandRows[band] && y < run.bandRows[band] + kBandRows) {
        if (y == run.bandRows[band] + kBandRows - 1) ++band;
        continue;
      }
      if (to < cut.height()) std::memcpy(cut.scanLine(to++), result.constScanLine(y), size_t(result.bytesPerLine()));
    }
    result = cut;
  }
  return support::rowsIdentical(result, truth.expected(regionHeight), truth.columnBegin, truth.columnLimit());
}

void scrollLikeAPerson(XDriver& x, const QRect& region) {
  // Single clicks with uneven pauses (cycled with a length the back-ups do not share, so the
  // pattern does not repeat), every seventh turn one or two clicks back up. Flicks of two or three
  // clicks are joined exactly on a quiet machine, but with a browser and a second test drawing at
  // the same time on two cores the pictures come late, a flick can carry the content past the
  // whole region between two of them, and the program rightly reports that join as unproven.
  static const int kPausesMs[] = {240, 300, 220, 360, 260, 420, 230, 320, 280};
  constexpr int kClickGapMs = 60;
  const QPoint at = region.center();
  int stillTurns = 0;
  for (int turn = 0; turn < 600 && stillTurns < 2; ++turn) {
    const bool back = turn % 7 == 5;
    const QImage before = back ? QImage() : x.grab(region);
    for (int i = 0; i < (back ? 1 + turn % 2 : 1); ++i) {
      x.wheel(at, back ? -1 : 1);
      QThread::msleep(kClickGapMs);
    }
    QThread::msleep(static_cast<unsigned long>(kPausesMs[turn % std::size(kPausesMs)]));
    // The end: two clicks in a row that left the picture as it was.
    if (!back) stillTurns = x.grab(region) == before ? stillTurns + 1 : 0;
  }
}

::testing::AssertionResult showsTruthAt(Scene& scene, const Target& target, int offset, int timeoutMs) {
  std::optional<int> at;
  testing::waitUntil([&] { return (at = locate(scene.x().grab(target.region), target.truth)) && *at == offset; },
                     timeoutMs, 50);
  if (at && *at == offset) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the region shows " << (at ? "truth row " + std::to_string(*at) : "no place")
                                       << " of the truth, not row " << offset;
}

::testing::AssertionResult measureEnd(Scene& scene, Target& target) {
  target.toEnd();
  const QImage end = scene.x().grabSettled(target.region, 250, 10000);
  const std::optional<int> at = locate(end, target.truth);
  if (!at) {
    const QString dir = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/real-app-captures");
    QDir().mkpath(dir);
    end.save(dir + QStringLiteral("/end-not-in-truth.png"));
    target.truth.image.save(dir + QStringLiteral("/end-not-in-truth-truth.png"));
    return ::testing::AssertionFailure() << "the end of the document is not (once) in the truth; both in "
                                         << dir.toStdString() << "/end-not-in-truth*.png";
  }
  target.truth.endOffset = *at;
  target.toTop();
  return showsTruthAt(scene, target, 0);
}

void captureAndCompare(Scene& scene, const Target& target, CaptureMode mode) {
  const int start = mode == CaptureMode::fromTop ? target.truth.endOffset : 0;
  if (mode == CaptureMode::fromTop) {
    target.toEnd();
  } else {
    target.toTop();
  }
  ASSERT_TRUE(showsTruthAt(scene, target, start)) << "before the capture";
  scene.x().parkPointer();

  QStringList options;
  std::function<void()> person;
  std::string modeName;
  std::string file;
  switch (mode) {
    case CaptureMode::autoScroll:
      options = {QStringLiteral("--auto-scroll")};
      file = "auto";
      break;
    case CaptureMode::manual:
      person = [&] { scrollLikeAPerson(scene.x(), target.region); };
      modeName = "manual";
      file = "manual";
      break;
    case CaptureMode::fromTop:
      options = {QStringLiteral("--auto-scroll"), QStringLiteral("--from-top")};
      modeName = "from top";
      file = "from-top";
      break;
  }
  const CaptureRun run = scene.capture(target.region, options, QString::fromStdString(file), person);
  if (mode == CaptureMode::autoScroll) modeName = autoModeName(run);
  const ::testing::AssertionResult same =
      matchesTruth(run, target.truth, target.region.height(), /*withoutBands=*/target.pageBreaks > 0);

  // What a reader needs to see why: the result, the truth rows it should equal, the diagnostics.
  QString stem = QString::fromStdString(target.application + "-" + file);
  stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")), QStringLiteral("-"));
  const QString dir = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/real-app-captures");
  QDir().mkpath(dir);
  if (!run.image.isNull()) run.image.save(dir + "/" + stem + ".png");
  target.truth.expected(target.region.height()).save(dir + "/" + stem + "-expected.png");
  QFile log(dir + "/" + stem + ".log");
  if (log.open(QIODevice::WriteOnly | QIODevice::Truncate)) log.write(run.err.toUtf8());

  report({target.application, modeName, run.frames, run.image.height(),
          target.truth.expected(target.region.height()).height(), bool(same), run.unproven, run.seconds});
  ASSERT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(same) << "log: " << (dir + "/" + stem + ".log").toStdString();
  EXPECT_EQ(run.unproven, target.pageBreaks);
}

std::string autoModeName(const CaptureRun& run) {
  const bool wheel = run.modes.contains(QLatin1String("scrollWheel"));
  const bool keys = run.modes.contains(QLatin1String("pageDown")) || run.modes.contains(QLatin1String("arrowDown"));
  if (wheel && keys) return "auto wheel+keys";
  if (keys) return "auto keys";
  return "auto wheel";
}

}  // namespace rollagram::e2e
