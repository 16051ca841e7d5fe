#pragma once

#include <QSize>
#include <QString>

#include "real_app_capture.h"

// How each real application is set up for capturing: started with a document of ours, its window
// placed, the capture region found, and the truth taken from the application itself.

namespace rollagram::e2e {

QString realAppsData(const char* name);

// The connected area of the text background colour around the middle of `window`: a text view
// without its frame, scrollbars and whatever the toolkit draws over its edges.
std::optional<QRect> textArea(testing::XDriver& x, const QRect& window);

// A browser showing one of our pages (tests/data/real_apps) in an 800 × 600 window: the truth is
// the same window made as tall as the page; the page is scrolled to either end by its own script.
::testing::AssertionResult browserTarget(Scene& scene, testing::RealApp& app, bool chromium, const char* page,
                                         Target& target);

// xterm showing a text file in its scrollback (the shell prints it): the truth is a second xterm
// tall enough for every line; the small one is scrolled by wheel.
::testing::AssertionResult xtermScrollbackTarget(Scene& scene, testing::RealApp& big, testing::RealApp& small,
                                                 const QString& file, Target& target);

// less in xterm: the truth is less in an xterm tall enough for the whole file; the region is the
// small one's text rows (not the prompt); g and G move it to either end. `wheelSendsKeys` sets
// xterm's alternateScroll, so the wheel moves less by arrow keys as many users have it.
::testing::AssertionResult xtermLessTarget(Scene& scene, testing::RealApp& big, testing::RealApp& small,
                                           const QString& file, bool wheelSendsKeys, Target& target);

// A text editor or viewer window (GTK, Qt) on a text file: the truth is the same window made tall
// enough for the whole file. `prepare` runs once the window is mapped (focus, caret).
::testing::AssertionResult editorTarget(Scene& scene, testing::RealApp& app, const testing::RealApp::Launch& launch,
                                        const QSize& size, int tallHeight, Target& target,
                                        const std::function<void(testing::WindowInfo)>& prepare = {});

// mupdf on a PDF of ours with several pages: the truth is each page in a window as large as the
// page, one below the other.
::testing::AssertionResult mupdfTarget(Scene& scene, testing::RealApp& app, Target& target);

// A copy of the file's first lines in the scene's folder: long enough for many frames, short
// enough that every capture of it takes seconds, not minutes.
QString firstLines(Scene& scene, const QString& file, int lines);

// Writes a text file of short numbered lines (a terminal session's worth of short output).
QString writeShortLines(Scene& scene, int lines);

// GTK style for a private home: text views draw their caret transparent. The caret goes wherever
// the application and the keys put it (to the end of a loaded text, to the top after Home), and
// shows only while the window has the focus, which without a window manager follows the pointer;
// with it drawn transparent, the rest of the view is compared as it is.
void transparentGtkCaret(testing::RealApp& app);

}  // namespace rollagram::e2e
