// Every window the user reads, rendered on a private X server in English and in Simplified
// Chinese, at scale 1 and 2: each label and button shows its whole text with real glyphs (no
// clipped words, no empty boxes). Screenshots go to test-output/text-fit.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>
#include <QTimer>
#include <cstdlib>

#include "app/info_windows.h"
#include "app/user_dialogs.h"
#include "core/icons.h"
#include "core/manual_scheduler.h"
#include "core/texts.h"
#include "editor/annotation_editor.h"
#include "editor/crop_geometry.h"
#include "editor/quick_access_panel.h"
#include "editor/result_window.h"
#include "editor/text_prompt.h"
#include "hotkeys/preferences_window.h"
#include "overlays/preview_window.h"
#include "overlays/selection_geometry.h"
#include "overlays/selection_prompt.h"
#include "overlays/selection_view.h"
#include "overlays/window_picker_view.h"
#include "platform/fake/fake_platform.h"
#include "support/xvfb_qt_test.h"

namespace rollagram::app {
namespace {

struct Config {
  const char* lang;  // LANG as the user's session sets it
  const char* scale;
  const char* name;
};

std::string configName(const ::testing::TestParamInfo<Config>& info) { return info.param.name; }

// Characters the fonts have no glyph for are drawn as empty boxes: glyph 0 in the shaped runs
// (shaping falls back through every installed font, as painting does).
QString missingGlyphs(const QString& text, const QFont& font) {
  QTextLayout layout(text, font);
  layout.beginLayout();
  while (layout.createLine().isValid()) {
  }
  layout.endLayout();
  QString missing;
  for (const QGlyphRun& run : layout.glyphRuns()) {
    if (run.glyphIndexes().contains(0))
      missing += QStringLiteral("[in run of %1 glyphs]").arg(run.glyphIndexes().size());
  }
  return missing;
}

QString visibleText(QString text) { return text.remove(QLatin1Char('&')); }

class TextFitTest : public testing::XvfbQtTest, public ::testing::WithParamInterface<Config> {
 protected:
  void SetUp() override {
    // The session's locale as a user would have it; the test runner's own LC_ALL is not the user's.
    unsetenv("LC_ALL");
    unsetenv("LC_MESSAGES");
    unsetenv("LANGUAGE");
    setenv("LANG", GetParam().lang, 1);
    setenv("QT_SCALE_FACTOR", GetParam().scale, 1);
    core::useLanguages(core::languagesFromEnvironment());
    testing::XvfbQtTest::SetUp();
  }

  void TearDown() override {
    testing::XvfbQtTest::TearDown();
    core::useLanguages({});
  }

  void save(QWidget* window, const QString& name) {
    QApplication::processEvents();
    const QString folder = QStringLiteral(ROLLAGRAM_TEST_OUTPUT_DIR);
    QDir().mkpath(folder);
    window->grab().save(folder + QStringLiteral("/%1_%2.png").arg(QString::fromLatin1(GetParam().name), name));
  }

  // Every visible label and button of `window` holds its text whole.
  void checkTexts(QWidget* window, const QString& name) {
    QApplication::processEvents();
    int checked = 0;
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (!label->isVisibleTo(window) || label->text().isEmpty()) continue;
      ++checked;
      const QString where = name + QStringLiteral(": label \"") + label->text() + QStringLiteral("\"");
      const QRect box = label->contentsRect();
      EXPECT_EQ(missingGlyphs(label->text(), label->font()), QString()) << where.toStdString();
      if (label->wordWrap()) {
        EXPECT_LE(label->heightForWidth(label->width()), label->height() + 1)
            << where.toStdString() << " wraps to more lines than its height holds, width " << label->width();
        // A single word longer than the width would still be cut (Chinese breaks between any two characters).
        static const QRegularExpression spaces(QStringLiteral("\\s+"));
        for (const QString& word : label->text().split(spaces)) {
          if (word.contains(QRegularExpression(QStringLiteral("[\\x{2E80}-\\x{9FFF}\\x{FF00}-\\x{FFEF}]")))) continue;
          EXPECT_LE(label->fontMetrics().horizontalAdvance(word), box.width()) << where.toStdString();
        }
      } else {
        const QStringList lines = label->text().split(QLatin1Char('\n'));
        for (const QString& line : lines) {
          EXPECT_LE(label->fontMetrics().horizontalAdvance(line), box.width())
              << where.toStdString() << " in " << box.width() << " × " << box.height();
        }
        EXPECT_LE(int(lines.size()) * label->fontMetrics().height(), box.height() + 2) << where.toStdString();
      }
    }
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
      if (!button->isVisibleTo(window)) continue;
      const QString text = visibleText(button->text());
      if (text.isEmpty()) {
        // A button without text shows a drawn icon and says what it does in its tooltip.
        EXPECT_FALSE(button->icon().isNull() && button->toolTip().isEmpty() && button->styleSheet().isEmpty())
            << name.toStdString() << ": a button with neither text nor icon";
        continue;
      }
      ++checked;
      const QString where = name + QStringLiteral(": button \"") + text + QStringLiteral("\"");
      EXPECT_EQ(missingGlyphs(text, button->font()), QString()) << where.toStdString();
      int needed = button->fontMetrics().horizontalAdvance(text);
      if (!button->icon().isNull()) needed += button->iconSize().width() + 4;
      if (qobject_cast<QCheckBox*>(button)) {
        needed = button->sizeHint().width();
      } else {
        // The style's margins on either side of a push button's label.
        needed += 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
      }
      EXPECT_LE(needed, button->width()) << where.toStdString();
      EXPECT_LE(button->fontMetrics().height(), button->height()) << where.toStdString();
    }
    EXPECT_GT(checked, 0) << name.toStdString();
  }

  // Alerts are modal: the check runs once the box is up, then closes it.
  void checkAlert(const Alert& alert, const QString& name) {
    bool seen = false;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll.stop();
      seen = true;
      QApplication::processEvents();
      save(box, name);
      checkTexts(box, name);
      box->done(0);
    });
    poll.start();
    WidgetDialogs dialogs;
    dialogs.runAlert(alert);
    EXPECT_TRUE(seen) << name.toStdString();
  }
};

TEST_P(TextFitTest, EveryWindowShowsItsTextsWhole) {
  const bool chinese = QString::fromLatin1(GetParam().lang).startsWith(QLatin1String("zh"));
  // The language is the session's: the guide's title says which.
  EXPECT_EQ(core::L("guide.title"),
            chinese ? QString::fromUtf8("欢迎使用 rollagram") : QString("Welcome to rollagram"));

  const QStringList keys{"Ctrl+Shift+1", "Ctrl+Shift+2", "Ctrl+Shift+3", "Ctrl+Shift+4", "Ctrl+Shift+W"};
  {
    GuideWindow guide(true, keys);
    guide.setAttribute(Qt::WA_DeleteOnClose, false);
    guide.show();
    ASSERT_TRUE(waitFor([&] { return guide.isVisible(); }));
    // Every hotkey is named by its binding, in the platform's notation.
    const QStringList texts = [&] {
      QStringList all;
      for (QLabel* label : guide.findChildren<QLabel*>()) all << label->text();
      return all;
    }();
    for (const QString& key : keys) EXPECT_TRUE(texts.join('\n').contains(key)) << key.toStdString();
    EXPECT_FALSE(texts.join('\n').contains(QStringLiteral("⌘")));
    save(&guide, "guide");
    checkTexts(&guide, "guide");
  }
  {
    AboutWindow about(QStringLiteral("1.0.0"), QStringLiteral("1234"));
    about.show();
    ASSERT_TRUE(waitFor([&] { return about.isVisible(); }));
    save(&about, "about");
    checkTexts(&about, "about");
    // The symbol is drawn for the screen's pixel ratio, not scaled up from a smaller picture.
    for (const QLabel* label : about.findChildren<QLabel*>()) {
      const QPixmap symbol = label->pixmap();
      if (!symbol.isNull()) EXPECT_EQ(symbol.devicePixelRatio(), about.devicePixelRatioF());
    }
  }
  {
    hotkeys::PreferencesWindow preferences;
    preferences.show();
    ASSERT_TRUE(waitFor([&] { return preferences.isVisible(); }));
    save(&preferences, "preferences");
    checkTexts(&preferences, "preferences");
  }
  {
    QImage image(480, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 140, 200));
    editor::QuickAccessPanel panel(image);
    panel.show();
    ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }));
    save(&panel, "quick_access");
    // Icon buttons only: each shows a drawn icon and names its action in the tooltip.
    for (QAbstractButton* button : panel.findChildren<QAbstractButton*>()) {
      EXPECT_TRUE(button->text().isEmpty());
      EXPECT_FALSE(button->icon().isNull());
      EXPECT_FALSE(button->toolTip().isEmpty());
    }

    editor::AnnotationEditor annotations;
    editor::ResultWindow result(annotations, image, QRectF(0, 0, 1280, 1024));
    result.show();
    ASSERT_TRUE(waitFor([&] { return result.isVisible(); }));
    save(&result, "result_window");
    checkTexts(&result, "result window");
    // The crop controls are real buttons shown while cropping: their titles fit too.
    for (QAbstractButton* button : result.findChildren<QAbstractButton*>()) {
      if (button->toolTip() == core::L("tool.crop")) button->click();
    }
    ASSERT_TRUE(waitFor([&] {
      for (QPushButton* button : result.findChildren<QPushButton*>()) {
        if (button->isVisible() && button->text() == core::L("crop.cancel")) return true;
      }
      return false;
    }));
    save(&result, "result_window_crop");
    checkTexts(&result, "result window, cropping");
  }
  {
    editor::AnnotationTextDialog prompt;
    prompt.show();
    ASSERT_TRUE(waitFor([&] { return prompt.isVisible(); }));
    save(&prompt, "text_prompt");
    checkTexts(&prompt, "text prompt");
  }

  Alert gifDone;
  gifDone.style = AlertStyle::warning;
  gifDone.message = core::L("gif.created").arg(QStringLiteral("42 KB"));
  gifDone.informativeText = core::L("gif.saveQuestion");
  gifDone.buttons = {core::L("gif.save"), core::L("gif.copy"), core::L("gif.cancel")};
  checkAlert(gifDone, "alert_gif");
  Alert unproven;
  unproven.message = core::L("stitch.unproven");
  unproven.informativeText = core::L("stitch.unprovenDesc").arg(2);
  checkAlert(unproven, "alert_stitch");
  Alert noPrevious;
  noPrevious.message = core::L("repeat.noPreviousTitle");
  noPrevious.informativeText = core::L("repeat.noPreviousDesc");
  checkAlert(noPrevious, "alert_repeat");

  core::ManualScheduler platformScheduler;
  platform::fake::FakePlatform platform(platformScheduler);
  {
    overlays::PreviewWindow preview(platform.windowSystem(), std::nullopt, QStringLiteral("Ctrl+Shift+1"));
    preview.show();
    ASSERT_TRUE(waitFor([&] { return preview.window()->isVisible(); }));
    checkTexts(preview.window(), "preview");
    for (const char* key : {"autoScroll.failed", "preview.stitching"}) {
      preview.setLabelText(core::L(key));
      save(preview.window(), QStringLiteral("preview_") + QString::fromLatin1(key));
      checkTexts(preview.window(), QStringLiteral("preview ") + QString::fromLatin1(key));
    }
  }
  {
    overlays::WindowPickerView picker(QRect(0, 0, 1280, 1024), QImage(), false);
    picker.show();
    ASSERT_TRUE(waitFor([&] { return picker.isVisible(); }));
    checkTexts(&picker, "window picker");
  }

  // The selection overlay paints its button bar: every prompt's titles fit their capsules, and a
  // real selection shows them (screenshot).
  QFont buttonFont = QApplication::font();
  buttonFont.setPixelSize(12);
  buttonFont.setWeight(QFont::Medium);
  const overlays::ButtonBar bar = overlays::buttonBar(QRectF(300, 300, 600, 400));
  for (const overlays::SelectionPrompt& prompt :
       {overlays::SelectionPrompt::scrolling(), overlays::SelectionPrompt::region(), overlays::SelectionPrompt::ocr(),
        overlays::SelectionPrompt::gif()}) {
    EXPECT_LE(core::symbolTextWidth(buttonFont, prompt.confirmTitle), bar.startButton.width() - 12)
        << prompt.confirmTitle.toStdString();
    EXPECT_EQ(missingGlyphs(core::splitLeadingSymbol(prompt.confirmTitle).text, buttonFont), QString());
    EXPECT_EQ(missingGlyphs(prompt.adjustingKeys, buttonFont), QString()) << prompt.adjustingKeys.toStdString();
    EXPECT_EQ(missingGlyphs(prompt.hint, buttonFont), QString()) << prompt.hint.toStdString();
  }
  EXPECT_LE(core::symbolTextWidth(buttonFont, core::L("selection.copyNow")), bar.copyButton.width() - 12);
  {
    core::ManualScheduler scheduler;
    QImage screen(1280, 1024, QImage::Format_ARGB32_Premultiplied);
    screen.fill(QColor(230, 230, 230));
    overlays::SelectionView view(QRectF(0, 0, 1280, 1024), scheduler, screen, true);
    view.setGeometry(0, 0, 1280, 1024);
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.isVisible(); }));
    const auto mouse = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
      QMouseEvent event(type, at, view.mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
      QApplication::sendEvent(&view, &event);
    };
    mouse(QEvent::MouseButtonPress, QPointF(300, 250), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(700, 500), Qt::LeftButton);
    mouse(QEvent::MouseMove, QPointF(900, 650), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, QPointF(900, 650), Qt::NoButton);
    EXPECT_EQ(view.mode(), overlays::Mode::adjusting);
    view.update();
    save(&view, "selection");
  }
}

INSTANTIATE_TEST_SUITE_P(LanguagesAndScales, TextFitTest,
                         ::testing::Values(Config{"en_US.UTF-8", "1", "en_1x"}, Config{"en_US.UTF-8", "2", "en_2x"},
                                           Config{"zh_CN.UTF-8", "1", "zh_1x"}, Config{"zh_CN.UTF-8", "2", "zh_2x"}),
                         configName);

}  // namespace
}  // namespace rollagram::app
