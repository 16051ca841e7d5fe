#include <gtest/gtest.h>

#include <QBuffer>
#include <QEventLoop>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <memory>

#include "core/log.h"
#include "core/qt_scheduler.h"
#include "core/settings.h"
#include "ocr/api_key.h"
#include "ocr/loopback_http_server.h"
#include "ocr/ocr_space_client.h"
#include "ocr/ocr_space_request.h"

namespace rollagram::ocr {
namespace {

using testing::LoopbackHttpServer;

constexpr const char* kKey = "K8a1Zq3xP0w7Lm2";  // 15 characters, as the service issues them

QImage pattern(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.fillRect(QRect(0, 0, width / 2, height / 2), QColor(20, 90, 200));
  painter.end();
  return image;
}

QSize jpegSize(const QByteArray& jpeg) {
  QBuffer buffer;
  buffer.setData(jpeg);
  return QImageReader(&buffer, "jpeg").size();
}

class OcrSpaceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    savedKey_ = qgetenv(kApiKeyEnvironment);
    qputenv(kApiKeyEnvironment, kKey);
    settings_ = std::make_shared<core::Settings>(dir_.filePath(QStringLiteral("rollagram.conf")));
    settings_->setString(QString::fromLatin1(core::SettingsKey::ocrSpaceURL), server_.url().toString());
    core::Settings::setShared(settings_);
  }
  void TearDown() override {
    core::Settings::setShared(nullptr);
    if (savedKey_.isNull()) {
      qunsetenv(kApiKeyEnvironment);
    } else {
      qputenv(kApiKeyEnvironment, savedKey_);
    }
  }

  // Runs the online engine the way the program does and waits for its completion.
  std::optional<QString> recognize(const QImage& image, int timeoutMs = kOcrSpaceTimeoutMs) {
    return recognizeWithReason(image, timeoutMs).text;
  }
  Recognition recognizeWithReason(const QImage& image, int timeoutMs = kOcrSpaceTimeoutMs) {
    core::QtScheduler scheduler;
    QEventLoop loop;
    int calls = 0;
    Recognition result;
    recognizeWithOCRSpace(
        image,
        [&](Recognition recognition) {
          EXPECT_TRUE(scheduler.isMainThread());
          ++calls;
          result = std::move(recognition);
          loop.quit();
        },
        scheduler, timeoutMs);
    QTimer::singleShot(20'000, &loop, &QEventLoop::quit);  // a hung exchange fails, not blocks
    loop.exec();
    EXPECT_EQ(calls, 1);
    return result;
  }

  QTemporaryDir dir_;
  std::shared_ptr<core::Settings> settings_;
  LoopbackHttpServer server_;
  QByteArray savedKey_;
};

TEST_F(OcrSpaceTest, SendsTheMultipartFormWithTheKeyAndReadsTheParsedText) {
  server_.reply(200, R"({"ParsedResults":[{"ParsedText":"first\r\n"},{"ParsedText":"second \r\n"}],"OCRExitCode":1})");
  core::Log::Capture log;
  EXPECT_EQ(recognize(pattern(1200, 800)), std::optional<QString>(QStringLiteral("first\n\nsecond")));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] OCR.space: 13 chars"});

  ASSERT_EQ(server_.requests().size(), 1u);
  const LoopbackHttpServer::Request& request = server_.requests().front();
  EXPECT_EQ(request.method, "POST");
  EXPECT_EQ(request.path, "/parse/image");
  EXPECT_EQ(request.headers.value("apikey"), kKey);
  const QRegularExpression contentType(QStringLiteral("^multipart/form-data; boundary=(----rollagram[0-9A-F-]{36})$"));
  const QRegularExpressionMatch match = contentType.match(QString::fromLatin1(request.headers.value("content-type")));
  ASSERT_TRUE(match.hasMatch()) << request.headers.value("content-type").constData();
  const QByteArray boundary = match.captured(1).toLatin1();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^----rollagram[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}$"))
                  .match(QString::fromLatin1(boundary))
                  .hasMatch());

  const QByteArray head = "--" + boundary +
                          "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"ocr.jpg\"\r\n"
                          "Content-Type: image/jpeg\r\n\r\n";
  QByteArray tail = "\r\n";
  for (const char* field :
       {"language\"\r\n\r\nchs", "isOverlayRequired\"\r\n\r\nfalse", "scale\"\r\n\r\ntrue", "isTable\"\r\n\r\ntrue"}) {
    tail += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\r\n";
  }
  tail += "--" + boundary + "--\r\n";
  const QByteArray& body = request.body;
  ASSERT_GT(body.size(), head.size() + tail.size());
  EXPECT_EQ(body.left(head.size()), head);
  EXPECT_EQ(body.right(tail.size()), tail);
  const QByteArray jpeg = body.mid(head.size(), body.size() - head.size() - tail.size());
  EXPECT_TRUE(jpeg.startsWith("\xFF\xD8") && jpeg.endsWith("\xFF\xD9"));
  EXPECT_EQ(jpegSize(jpeg), QSize(1200, 800));

  for (const std::string& line : log.texts()) EXPECT_EQ(line.find(kKey), std::string::npos);
  EXPECT_FALSE(settings_->contains(QStringLiteral("apikey")));
}

TEST_F(OcrSpaceTest, LargeImagesAreScaledToFitTheService) {
  server_.reply(200, R"({"ParsedResults":[]})");
  EXPECT_EQ(recognize(pattern(8000, 1000)), std::optional<QString>(QString()));
  ASSERT_EQ(server_.requests().size(), 1u);
  const QByteArray& body = server_.requests().front().body;
  const qsizetype start = body.indexOf("\r\n\r\n") + 4;
  EXPECT_EQ(jpegSize(body.mid(start, body.indexOf("\xFF\xD9", start) + 2 - start)), QSize(4096, 512));
}

// The log keeps its "nil" (no transport error); the user is told what the service answered.
TEST_F(OcrSpaceTest, RepliesWithoutParsedResultsAreFailuresThatSayWhatTheServiceAnswered) {
  const QString host = QStringLiteral("127.0.0.1:%1").arg(server_.url().port());
  const struct {
    const char* name;
    int status;
    QByteArray body;
    QString failure;
  } cases[] = {
      {"service error", 200, R"({"OCRExitCode":99,"IsErroredOnProcessing":true,"ErrorMessage":["E101:", "Timed out"]})",
       QStringLiteral("The service reported: E101: Timed out")},
      {"rejected key", 403, R"({"ErrorMessage":"The API key is invalid"})",
       QStringLiteral("The service at %1 answered HTTP 403 Forbidden: The API key is invalid").arg(host)},
      {"garbage", 200, "<html>502 Bad Gateway",
       QStringLiteral("The service at %1 sent a reply without text results.").arg(host)},
      {"empty body", 500, "", QStringLiteral("The service at %1 answered HTTP 500 Internal Server Error.").arg(host)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reply(c.status, c.body);
    core::Log::Capture log;
    const Recognition recognition = recognizeWithReason(pattern(40, 30));
    EXPECT_EQ(recognition.text, std::nullopt);
    EXPECT_EQ(recognition.failure, c.failure);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] OCR.space: error=nil"});
  }
}

TEST_F(OcrSpaceTest, TransportFailuresNameTheError) {
  server_.stayQuiet();
  core::Log::Capture log;
  Recognition recognition = recognizeWithReason(pattern(40, 30), /*timeoutMs=*/300);
  EXPECT_EQ(recognition.text, std::nullopt);
  EXPECT_EQ(recognition.failure,
            QStringLiteral("The service at 127.0.0.1:%1 did not answer within 0.3 seconds.").arg(server_.url().port()));
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] OCR.space: error=The request timed out."});

  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const quint16 port = closed.serverPort();
  closed.close();
  settings_->setString(QString::fromLatin1(core::SettingsKey::ocrSpaceURL),
                       QStringLiteral("http://127.0.0.1:%1/parse/image").arg(port));
  log.clear();
  recognition = recognizeWithReason(pattern(40, 30));
  EXPECT_EQ(recognition.text, std::nullopt);
  EXPECT_EQ(recognition.failure, QStringLiteral("The service at 127.0.0.1:%1 refused the connection.").arg(port));
  ASSERT_EQ(log.texts().size(), 1u);
  EXPECT_EQ(log.texts().front(), "[rollagram] OCR.space: error=Connection refused");
}

constexpr const char* kFineReply = R"({"ParsedResults":[{"ParsedText":"fine"}]})";

// A reply that would parse if it were read whole: only the size cap stops it.
QByteArray hugeReply() { return R"({"ParsedResults":[{"ParsedText":")" + QByteArray(6 * 1024 * 1024, 'a') + R"("}]})"; }

// A server can send without end, or one byte at a time so that no single wait is long: the
// exchange ends at a byte cap and a deadline for the whole reply.
TEST_F(OcrSpaceTest, RepliesTooLargeOrTooSlowAreCutOffWithTheReason) {
  const QString host = QStringLiteral("127.0.0.1:%1").arg(server_.url().port());
  const QString tooLarge = QStringLiteral("The service at %1 sent more than 4 MB; the reply was dropped.").arg(host);
  const struct {
    const char* name;
    std::function<void()> serve;
    QString failure;
    std::string log;
  } cases[] = {
      {"huge with its length", [&] { server_.reply(200, hugeReply()); }, tooLarge,
       "[rollagram] OCR.space: error=The reply was larger than 4 MB."},
      {"huge until the connection closes", [&] { server_.replyUntilClose(hugeReply()); }, tooLarge,
       "[rollagram] OCR.space: error=The reply was larger than 4 MB."},
      {"a byte every 50 ms", [&] { server_.drip(100'000, 50); },
       QStringLiteral("The service at %1 did not answer within 1.5 seconds.").arg(host),
       "[rollagram] OCR.space: error=The request timed out."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.serve();
    core::Log::Capture log;
    const Recognition recognition = recognizeWithReason(pattern(40, 30), /*timeoutMs=*/1500);
    EXPECT_EQ(recognition.text, std::nullopt);
    EXPECT_EQ(recognition.failure, c.failure);
    EXPECT_EQ(log.texts(), std::vector<std::string>{c.log});
  }
  // The aborted exchanges' connections are taken down by Qt's event loop after the replies ended;
  // let that happen before the application object goes, or the leak checker finds their remains.
  QEventLoop settle;
  QTimer::singleShot(500, &settle, &QEventLoop::quit);
  settle.exec();
}

// The API key travels in a header: a redirect may not carry it to another host (another port or
// another name for the same address counts as another host).
TEST_F(OcrSpaceTest, RedirectsToAnotherHostAreNotFollowed) {
  LoopbackHttpServer other;
  other.reply(200, kFineReply);
  QUrl byName = server_.url();
  byName.setHost(QStringLiteral("localhost"));
  const struct {
    const char* name;
    int status;
    QUrl target;
  } cases[] = {
      {"307 to another port", 307, other.url()},
      {"302 to another port", 302, other.url()},
      {"308 to the same server by another name", 308, byName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reply(200, kFineReply);
    server_.redirect(c.status, c.target);
    const std::size_t before = server_.requests().size();
    core::Log::Capture log;
    const Recognition recognition = recognizeWithReason(pattern(40, 30));
    EXPECT_EQ(recognition.text, std::nullopt);
    EXPECT_EQ(recognition.failure,
              QStringLiteral("The service at 127.0.0.1:%1 redirected to %2:%3, another host; the request was not sent "
                             "there.")
                  .arg(server_.url().port())
                  .arg(c.target.host())
                  .arg(c.target.port()));
    EXPECT_EQ(log.texts(), std::vector<std::string>{"[rollagram] OCR.space: error=Redirect to another host refused."});
    EXPECT_EQ(server_.requests().size(), before + 1);
    EXPECT_TRUE(other.requests().empty());
  }
}

TEST_F(OcrSpaceTest, ARedirectOnTheSameHostIsFollowedWithTheKey) {
  server_.reply(200, kFineReply);
  server_.redirect(307, server_.url(QStringLiteral("/v2/parse/image")));
  EXPECT_EQ(recognize(pattern(40, 30)), std::optional<QString>(QStringLiteral("fine")));
  ASSERT_EQ(server_.requests().size(), 2u);
  const LoopbackHttpServer::Request& followed = server_.requests().back();
  EXPECT_EQ(followed.method, "POST");
  EXPECT_EQ(followed.path, "/v2/parse/image");
  EXPECT_EQ(followed.headers.value("apikey"), kKey);
  EXPECT_EQ(followed.body, server_.requests().front().body);
}

TEST(OcrSpaceReply, ParsedTextIsJoinedWithoutCarriageReturnsAndTrimmed) {
  const struct {
    const char* name;
    QByteArray json;
    std::optional<QString> text;
  } cases[] = {
      {"two results", R"({"ParsedResults":[{"ParsedText":"a\r\n"},{"ParsedText":"b"}]})", QStringLiteral("a\n\nb")},
      {"ends trimmed only", R"({"ParsedResults":[{"ParsedText":"  x \r\n\r\n y\t\n"}]})", QStringLiteral("x \n\n y")},
      {"entries without text are skipped",
       R"({"ParsedResults":[{"ParsedText":7},{"FileParseExitCode":1},{"ParsedText":"c"}]})", QStringLiteral("c")},
      {"no entries", R"({"ParsedResults":[]})", QString()},
      {"not an array", R"({"ParsedResults":{"ParsedText":"a"}})", std::nullopt},
      {"an entry that is not an object", R"({"ParsedResults":["a"]})", std::nullopt},
      {"top level is an array", R"([{"ParsedResults":[]}])", std::nullopt},
      {"not JSON", "ParsedResults", std::nullopt},
      {"empty", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parseOcrSpaceReply(c.json), c.text);
  }
}

TEST(OcrSpaceUpload, ScalesDownToFitAndNeverUp) {
  const struct {
    QSize pixels;
    QSize upload;
  } cases[] = {
      {{8000, 1000}, {4096, 512}},  {{1200, 800}, {1200, 800}},   {{1000, 8000}, {512, 4096}},
      {{4096, 4096}, {4096, 4096}}, {{5000, 5000}, {4096, 4096}}, {{0, 10}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pixels.width());
    EXPECT_EQ(uploadSize(c.pixels), c.upload);
  }
  EXPECT_EQ(encodeUpload(QImage()), std::nullopt);
}

TEST(OcrSpaceKey, EnvironmentWinsAndAMissingKeyringGivesAnEmptyKeyInBoundedTime) {
  const QByteArray saved = qgetenv(kApiKeyEnvironment);
  qputenv(kApiKeyEnvironment, "  K8a1Zq3xP0w7Lm2\n");
  EXPECT_EQ(readApiKeyNow(), QStringLiteral("K8a1Zq3xP0w7Lm2"));
  qunsetenv(kApiKeyEnvironment);
  const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");
  EXPECT_EQ(readApiKeyNow(/*waitMs=*/1500), QString());
  if (!bus.isNull()) qputenv("DBUS_SESSION_BUS_ADDRESS", bus);
  if (!saved.isNull()) qputenv(kApiKeyEnvironment, saved);
}

}  // namespace
}  // namespace rollagram::ocr
