#pragma once

#include <QSizeF>
#include <QString>
#include <string>

#include "support/real_corpus.h"

// The builders behind buildCorpusSequence, one per kind of application. Each fills frames,
// offsets, truth, content columns, static top and scale; the common part checks and completes it.

namespace rollagram::support {

enum class Browser { chromium, firefox };

// One of our pages (tests/data/real_apps/<page>) in a browser at a device scale.
bool buildBrowserSequence(Browser browser, const QString& page, double scale, CorpusSequence* sequence,
                          std::string* error);
// xterm showing a text file (cat), scrolled through its scrollback by wheel.
bool buildXtermScrollbackSequence(const QString& file, CorpusSequence* sequence, std::string* error);
// less in xterm on a file, scrolled by its line commands (typed counts and j).
bool buildXtermLessSequence(const QString& file, CorpusSequence* sequence, std::string* error);
// mupdf's X11 viewer on a PDF of ours, panned down its first page.
bool buildMupdfSequence(CorpusSequence* sequence, std::string* error);

// A PDF of numbered paragraphs in fonts every machine here has, the same for the same seed.
bool writeParagraphPdf(const QString& path, const QSizeF& pagePoints, int pages, unsigned seed, const QString& title);

// tests/data/real_apps/<name>
QString realAppsData(const QString& name);

}  // namespace rollagram::support
