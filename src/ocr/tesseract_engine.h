#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace rollagram::ocr {

// The languages the on-device engine reads, in order of preference. Only installed ones are used.
inline constexpr const char* kPreferredLanguages[] = {"eng", "chi_sim", "chi_tra", "jpn", "kor"};

// The folder holding the engine's *.traineddata files: TESSDATA_PREFIX (or its tessdata
// subfolder) when set, else the distribution's folders. Empty when none holds language data.
QString tessdataDirectory();

// kPreferredLanguages that are installed in tessdataDirectory(), in their order.
QStringList installedLanguages();

// How an image is prepared before the engine sees it.
struct Preparation {
  int upscale = 1;          // whole-number enlargement (screen text is far smaller than print)
  bool gray = true;         // one channel, so coloured text on coloured ground keeps its contrast
  bool invertDark = false;  // light text on a dark ground becomes dark on light
};

// What the program uses for on-screen text (chosen by measurement: see bench_ocr): gray,
// inverted when dark, twice the size unless the image is very large.
Preparation defaultPreparation(const QImage& image);

// The image the engine reads: gray, enlarged, inverted when the ground is dark, as asked.
QImage prepareForRecognition(const QImage& image, const Preparation& preparation);

// One recognition run. `lines` holds one entry per text line the engine found, in reading order;
// a line without text is an empty entry. `error` is set (and `lines` empty) when the engine could
// not run.
struct LineRecognition {
  std::vector<QString> lines;
  std::optional<QString> error;
};

// How the engine finds the lines of a page.
enum class PageLayout {
  automatic,     // the engine's own analysis: columns and blocks, each read on its own
  uniformBlock,  // one block of text: every row across the whole image is one line
};

struct EngineOptions {
  QStringList languages;                   // empty: installedLanguages()
  std::optional<Preparation> preparation;  // none: defaultPreparation()
  PageLayout layout = PageLayout::uniformBlock;
};

// Synchronous and thread-safe; engines are loaded once per language set and reused.
LineRecognition recognizeLines(const QImage& image, const EngineOptions& options = {});

// Frees the loaded engines that are not recognizing now (about 150 MB with all five languages);
// the next recognition loads them again (about a second).
void releaseIdleEngines();

}  // namespace rollagram::ocr
