// The real-application harness against the real applications: each one starts on a private
// Xvfb with a document of ours, shows a painted window that the harness finds and grabs, reacts
// to our input, and leaves no process behind when stopped.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QUrl>
#include <cerrno>
#include <functional>

#include "support/real_apps.h"
#include "support/scripted_page.h"
#include "support/xvfb_server.h"

namespace rollagram::testing {
namespace {

QString dataFile(const char* name) { return QStringLiteral(ROLLAGRAM_REAL_APPS_DATA "/") + QString::fromLatin1(name); }

bool hasInk(const QImage& image) {
  if (image.isNull()) return false;
  const QRgb first = image.pixel(0, 0);
  for (int y = 0; y < image.height(); y += 2) {
    for (int x = 0; x < image.width(); x += 2) {
      if (image.pixel(x, y) != first) return true;
    }
  }
  return false;
}

std::string windowList(const XDriver& x) {
  std::string text;
  for (const WindowInfo& w : x.topLevelWindows()) {
    text += "\n  " + w.wmClass + "/" + w.instance + " \"" + w.name + "\" pid " + std::to_string(w.pid) + " " +
            std::to_string(w.geometry.width()) + "x" + std::to_string(w.geometry.height()) +
            (w.viewable ? "" : " (unmapped)");
  }
  return text;
}

struct AppCase {
  const char* name;
  const char* executable;
  std::function<RealApp::Launch(RealApp&)> launch;
  std::function<WindowMatch(const RealApp&)> match;
};

void PrintTo(const AppCase& c, std::ostream* out) { *out << c.name; }

class RealApps : public ::testing::TestWithParam<AppCase> {
 protected:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QString::fromLatin1(GetParam().executable)).isEmpty() &&
        !QFile::exists(QString::fromLatin1(GetParam().executable))) {
      GTEST_SKIP() << GetParam().executable << " is not installed (scripts/install-deps)";
    }
    std::string error;
    ASSERT_TRUE(server_.start({.width = 1400, .height = 1000}, &error)) << error;
    ASSERT_TRUE(x_.open(server_.display(), &error)) << error;
    x_.parkPointer();
  }

  XvfbServer server_;
  XDriver x_;
};

TEST_P(RealApps, ShowAPaintedWindowAndStopWithoutLeftovers) {
  RealApp app;
  std::string error;
  ASSERT_TRUE(app.start(server_.display(), GetParam().launch(app), &error)) << error;
  const std::optional<WindowInfo> window = x_.waitForWindow(GetParam().match(app), 60000);
  ASSERT_TRUE(window) << "no window; the server has:" << windowList(x_) << "\noutput:\n" << app.output();
  const QImage picture = x_.grabSettled(window->geometry, 150, 20000);
  EXPECT_TRUE(hasInk(picture)) << "the window shows nothing";
  QDir().mkpath(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR));
  picture.save(QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR "/%1.png").arg(QString::fromLatin1(GetParam().name)));

  const pid_t group = app.pid();
  app.stop();
  EXPECT_EQ(::kill(-group, 0), -1) << "processes of the application outlived stop()";
  EXPECT_EQ(errno, ESRCH);
}

std::vector<AppCase> cases() {
  const QRect geometry(0, 0, 800, 600);
  return {
      {"xterm", "xterm",
       [](RealApp&) {
         return apps::xterm(
             QStringLiteral("harness"), 80, 24, {0, 0},
             QStringLiteral("cat %1; exec sleep 600").arg(apps::shellQuote(dataFile("terminal_log.txt"))));
       },
       [](const RealApp&) { return WindowMatch{.nameContains = "harness"}; }},
      {"mupdf", "/usr/lib/mupdf/mupdf-x11",
       [](RealApp& app) {
         // Any PDF will do: Chromium is not needed for this one, so write a tiny one by hand.
         const QString file = app.home() + QStringLiteral("/one.pdf");
         QFile pdf(file);
         pdf.open(QIODevice::WriteOnly);
         pdf.write(
             "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
             "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 300 200]/Contents 4 0 R>>endobj\n"
             "4 0 obj<</Length 35>>stream\n0 0 1 rg 20 20 100 100 re f\nendstream endobj\ntrailer<</Root 1 0 R>>\n");
         pdf.close();
         return apps::mupdf(file, 96);
       },
       [](const RealApp&) { return WindowMatch{.nameContains = "one.pdf"}; }},
      {"zenity", "zenity",
       [](RealApp&) {
         return apps::zenityTextInfo(dataFile("line_index.c"), {700, 500}, QStringLiteral("harness"));
       },
       [](const RealApp& app) { return WindowMatch{.pid = app.pid()}; }},
      {"featherpad", "featherpad", [](RealApp&) { return apps::featherpad(dataFile("line_index.c")); },
       [](const RealApp& app) { return WindowMatch{.pid = app.pid()}; }},
      {"mousepad", "mousepad", [](RealApp&) { return apps::mousepad(dataFile("line_index.c")); },
       [](const RealApp& app) { return WindowMatch{.pid = app.pid()}; }},
      {"chromium", "chromium",
       [geometry](RealApp& app) {
         return apps::chromium(QUrl::fromLocalFile(dataFile("docs.html")).toString(), geometry, 1,
                               app.home() + QStringLiteral("/profile"));
       },
       [](const RealApp&) { return WindowMatch{.nameContains = "page seq="}; }},
  };
}

INSTANTIATE_TEST_SUITE_P(Applications, RealApps, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<AppCase>& info) { return std::string(info.param.name); });

// Our pages answer typed positions with the position they reached, once painted.
TEST(ScriptedPageTitle, ParsesTheReportAndIgnoresOtherTitles) {
  const std::optional<PageState> state = parsePageTitle(
      "page seq=7 y=1234.5 height=9000 viewport=960 top=104 left=400 right=1250 dpr=2 — Mozilla Firefox");
  ASSERT_TRUE(state);
  EXPECT_EQ(state->seq, 7);
  EXPECT_DOUBLE_EQ(state->y, 1234.5);
  EXPECT_EQ(state->height, 9000);
  EXPECT_EQ(state->viewport, 960);
  EXPECT_EQ(state->staticTop, 104);
  EXPECT_EQ(state->contentLeft, 400);
  EXPECT_EQ(state->contentRight, 1250);
  EXPECT_DOUBLE_EQ(state->dpr, 2);
  EXPECT_FALSE(parsePageTitle("docs.html - Chromium"));
  EXPECT_FALSE(parsePageTitle("page seq=3 y=oops"));
}

}  // namespace
}  // namespace rollagram::testing
