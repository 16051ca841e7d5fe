#include "ocr/ocr_command.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <memory>

#include "core/settings.h"
#include "ocr/api_key.h"
#include "ocr/loopback_http_server.h"
#include "ocr/screen_text.h"

namespace rollagram::ocr {
namespace {

struct CommandRun {
  int status = -1;
  QString out;
  QString err;
};

CommandRun runCommand(const QStringList& args) {
  CommandRun run;
  QTextStream out(&run.out);
  QTextStream err(&run.err);
  run.status = runOcrCommand(args, out, err);
  return run;
}

class OcrCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    settings_ = std::make_shared<core::Settings>(dir_.filePath(QStringLiteral("rollagram.conf")));
    core::Settings::setShared(settings_);
  }
  void TearDown() override { core::Settings::setShared(nullptr); }

  QString savePng(const QImage& image, const QString& name) {
    const QString path = dir_.filePath(name);
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
  }

  QTemporaryDir dir_;
  std::shared_ptr<core::Settings> settings_;
};

TEST_F(OcrCommandTest, PrintsTheTextOfAnImageFile) {
  const testing::ScreenText screen =
      testing::renderLines({QStringLiteral("Scrolling captures join frames"), QStringLiteral("into one tall image.")},
                           13, testing::Theme::dark);
  const CommandRun run = runCommand(
      {savePng(screen.image, QStringLiteral("text.png")), QStringLiteral("--engine"), QStringLiteral("tesseract")});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_TRUE(run.err.isEmpty());
  EXPECT_TRUE(run.out.endsWith(QLatin1Char('\n')));
  EXPECT_LE(testing::characterErrorRate(screen.text, run.out), 0.03) << run.out.toStdString();
}

TEST_F(OcrCommandTest, UsesTheOnlineEngineFromTheSettingsOrTheOption) {
  testing::LoopbackHttpServer server;
  server.reply(200, R"({"ParsedResults":[{"ParsedText":"from the service\r\n"}]})");
  settings_->setString(QString::fromLatin1(core::SettingsKey::ocrSpaceURL), server.url().toString());
  qputenv(kApiKeyEnvironment, "K8a1Zq3xP0w7Lm2");
  QImage blank(120, 40, QImage::Format_ARGB32_Premultiplied);
  blank.fill(Qt::white);
  const QString path = savePng(blank, QStringLiteral("blank.png"));

  settings_->setString(QString::fromLatin1(core::SettingsKey::ocrEngine), QStringLiteral("OCR_SPACE"));
  CommandRun run = runCommand({path});
  EXPECT_EQ(run.status, 0) << run.err.toStdString();
  EXPECT_EQ(run.out, QStringLiteral("from the service\n"));

  // The option wins over the setting: on the device the blank image has no text.
  run = runCommand({path, QStringLiteral("--engine"), QStringLiteral("tesseract")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, QStringLiteral("rollagram ocr: no text found\n"));

  // A failure says why, in one line.
  server.reply(503, "");
  run = runCommand({QStringLiteral("--engine"), QStringLiteral("ocrspace"), path});
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.isEmpty());
  EXPECT_EQ(run.err,
            QStringLiteral("rollagram ocr: The service at 127.0.0.1:%1 answered HTTP 503 Service Unavailable.\n")
                .arg(server.url().port()));
  EXPECT_EQ(server.requests().size(), 2u);

  QTcpServer closed;  // a port nobody listens on
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  settings_->setString(QString::fromLatin1(core::SettingsKey::ocrSpaceURL),
                       QStringLiteral("http://127.0.0.1:%1/parse/image").arg(port));
  run = runCommand({path});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, QStringLiteral("rollagram ocr: The service at 127.0.0.1:%1 refused the connection.\n").arg(port));
  qunsetenv(kApiKeyEnvironment);
}

TEST_F(OcrCommandTest, BadArgumentsAndUnreadableFilesExitWithTwo) {
  QFile notAnImage(dir_.filePath(QStringLiteral("notes.png")));
  ASSERT_TRUE(notAnImage.open(QIODevice::WriteOnly));
  notAnImage.write("plain text, not a PNG");
  notAnImage.close();
  const QByteArray display = qgetenv("DISPLAY");
  const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
  qunsetenv("DISPLAY");
  qunsetenv("WAYLAND_DISPLAY");
  const struct {
    const char* name;
    QStringList args;
  } cases[] = {
      {"nothing to read", {}},
      {"a file and a region", {QStringLiteral("a.png"), QStringLiteral("--region"), QStringLiteral("0,0,10,10")}},
      {"two files", {QStringLiteral("a.png"), QStringLiteral("b.png")}},
      {"unknown engine", {QStringLiteral("a.png"), QStringLiteral("--engine"), QStringLiteral("vision")}},
      {"region with three numbers", {QStringLiteral("--region"), QStringLiteral("1,2,3")}},
      {"region without area", {QStringLiteral("--region"), QStringLiteral("0,0,0,10")}},
      {"unknown option", {QStringLiteral("a.png"), QStringLiteral("--lang")}},
      {"missing file", {dir_.filePath(QStringLiteral("missing.png"))}},
      {"not an image", {notAnImage.fileName()}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const CommandRun run = runCommand(c.args);
    EXPECT_EQ(run.status, 2);
    EXPECT_TRUE(run.out.isEmpty());
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("rollagram ocr: "))) << run.err.toStdString();
    EXPECT_EQ(run.err.count(QLatin1Char('\n')), 1) << run.err.toStdString();
  }
  const CommandRun run = runCommand({QStringLiteral("--region"), QStringLiteral("0,0,10,10")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            QStringLiteral("rollagram ocr: no display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set\n"));
  if (!display.isNull()) qputenv("DISPLAY", display);
  if (!wayland.isNull()) qputenv("WAYLAND_DISPLAY", wayland);
}

}  // namespace
}  // namespace rollagram::ocr
