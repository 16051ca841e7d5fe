#include <gtest/gtest.h>

#include <QLabel>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>

#include "core/settings.h"
#include "ocr/ocr_command.h"
#include "ocr/screen_text.h"
#include "support/xvfb_qt_test.h"

namespace rollagram::ocr {
namespace {

class OcrCommandX11Test : public rollagram::testing::XvfbQtTest {};

// The text a window shows on the real (virtual) screen is grabbed by region and printed.
TEST_F(OcrCommandX11Test, RegionOfTheScreenIsReadFromTheDisplay) {
  if (!app_) return;
  QTemporaryDir dir;
  core::Settings::setShared(std::make_shared<core::Settings>(dir.filePath(QStringLiteral("rollagram.conf"))));
  const QStringList lines{QStringLiteral("Text read straight off the screen"),
                          QStringLiteral("at 1x, 14 pixels tall.")};
  const testing::ScreenText screen = testing::renderLines(lines, 14, testing::Theme::light);
  QLabel window;
  window.setWindowFlag(Qt::FramelessWindowHint);
  window.setPixmap(QPixmap::fromImage(screen.image));
  window.setGeometry(200, 150, screen.image.width(), screen.image.height());
  window.show();
  ASSERT_TRUE(waitFor([&] { return window.isVisible() && window.windowHandle()->isExposed(); }));
  waitFor([] { return false; }, 300);  // let the server show the first paint

  QString outText;
  QString errText;
  QTextStream out(&outText);
  QTextStream err(&errText);
  const QString region = QStringLiteral("200,150,%1,%2").arg(screen.image.width()).arg(screen.image.height());
  const int status = runOcrCommand(
      {QStringLiteral("--region"), region, QStringLiteral("--engine"), QStringLiteral("tesseract")}, out, err);
  EXPECT_EQ(status, 0) << errText.toStdString();
  EXPECT_LE(testing::characterErrorRate(screen.text, outText), 0.03) << outText.toStdString();
  EXPECT_EQ(outText.count(QLatin1Char('\n')), 2) << "two lines, each ended";
  core::Settings::setShared(nullptr);
}

}  // namespace
}  // namespace rollagram::ocr
