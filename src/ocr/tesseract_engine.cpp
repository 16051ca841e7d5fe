#include "ocr/tesseract_engine.h"

#include <tesseract/baseapi.h>
#include <tesseract/resultiterator.h>

#include <QDir>
#include <QPainter>
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#ifdef ROLLAGRAM_HAVE_OPENMP
#include <omp.h>
#endif

#include "ocr/line_assembly.h"

namespace rollagram::ocr {

namespace {

using Engine = std::unique_ptr<tesseract::TessBaseAPI>;

// Enlarging beyond this many pixels costs more time than it gains in accuracy.
constexpr qint64 kMaxPreparedPixels = 40'000'000;
// The engine refuses an image with more rows than this (its coordinates are 16-bit).
constexpr int kMaxEngineRows = 32'767;
// How far above the engine's limit a strip may end to find a row without text.
constexpr int kStripSearchRows = 4'000;

bool holdsLanguageData(const QString& path) {
  return !path.isEmpty() &&
         !QDir(path).entryList(QStringList{QStringLiteral("*.traineddata")}, QDir::Files | QDir::Readable).isEmpty();
}

// Loading a language set takes a large part of a second, so loaded engines are kept and reused;
// one engine serves one recognition at a time.
class EnginePool {
 public:
  Engine acquire(const std::string& languages, const QString& dataPath, QString& error) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      std::vector<Engine>& idle = idle_[languages];
      if (!idle.empty()) {
        Engine engine = std::move(idle.back());
        idle.pop_back();
        return engine;
      }
    }
    auto engine = std::make_unique<tesseract::TessBaseAPI>();
    // The engine's progress chatter ("Estimating resolution ...") is not ours to print.
    engine->SetVariable("debug_file", "/dev/null");
    const QByteArray path = QDir(dataPath).absolutePath().toLocal8Bit();
    if (engine->Init(path.constData(), languages.c_str(), tesseract::OEM_LSTM_ONLY) != 0) {
      error = QStringLiteral("cannot load the language data %1 from %2")
                  .arg(QString::fromStdString(languages), QString::fromLocal8Bit(path));
      return nullptr;
    }
    return engine;
  }

  void clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    idle_.clear();
  }

  void release(const std::string& languages, Engine engine) {
    engine->Clear();
    std::lock_guard<std::mutex> lock(mutex_);
    idle_[languages].push_back(std::move(engine));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Engine>> idle_;
};

EnginePool& pool() {
  static EnginePool instance;
  return instance;
}

QImage flattenedOnWhite(const QImage& image) {
  if (!image.hasAlphaChannel()) return image;
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(Qt::white);
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return flat;
}

double meanGray(const QImage& gray) {
  qint64 sum = 0;
  for (int y = 0; y < gray.height(); ++y) {
    const uchar* row = gray.constScanLine(y);
    for (int x = 0; x < gray.width(); ++x) sum += row[x];
  }
  const qint64 count = qint64(gray.width()) * gray.height();
  return count > 0 ? double(sum) / double(count) : 255.0;
}

int rowSpread(const QImage& gray, int y) {
  const uchar* row = gray.constScanLine(y);
  const auto [low, high] = std::minmax_element(row, row + gray.width());
  return *high - *low;
}

// Where in [from, to) to cut: in the middle of the lowest run of rows with the least contrast,
// plain ground when there is some, so a strip ends between lines of text, not through one, and
// neither strip has text touching its edge (which the engine misreads).
int quietCut(const QImage& gray, int from, int to) {
  int best = to - 1;
  int bestSpread = 256;
  for (int y = to - 1; y >= from && bestSpread > 0; --y) {
    const int spread = rowSpread(gray, y);
    if (spread < bestSpread) {
      bestSpread = spread;
      best = y;
    }
  }
  int top = best;
  while (top > from && rowSpread(gray, top - 1) <= bestSpread) --top;
  return (top + best) / 2 + 1;
}

// Where the prepared image is cut for the engine: [start, end) ranges of at most kMaxEngineRows
// rows, cut between lines of text.
std::vector<std::pair<int, int>> strips(const QImage& prepared) {
  std::vector<std::pair<int, int>> result;
  const QImage gray =
      prepared.format() == QImage::Format_Grayscale8 ? prepared : prepared.convertToFormat(QImage::Format_Grayscale8);
  int start = 0;
  while (prepared.height() - start > kMaxEngineRows) {
    const int limit = start + kMaxEngineRows;
    const int end = quietCut(gray, std::max(start + 1, limit - kStripSearchRows), limit);
    result.emplace_back(start, end);
    start = end;
  }
  result.emplace_back(start, prepared.height());
  return result;
}

}  // namespace

QString tessdataDirectory() {
  QStringList candidates;
  const QString prefix = qEnvironmentVariable("TESSDATA_PREFIX");
  if (!prefix.isEmpty()) candidates << prefix << QDir(prefix).filePath(QStringLiteral("tessdata"));
  candidates << QStringLiteral("/usr/share/tesseract-ocr/5/tessdata")
             << QStringLiteral("/usr/share/tesseract-ocr/4.00/tessdata") << QStringLiteral("/usr/share/tessdata")
             << QStringLiteral("/usr/local/share/tessdata");
  for (const QString& candidate : candidates) {
    if (holdsLanguageData(candidate)) return candidate;
  }
  return {};
}

QStringList installedLanguages() {
  const QString directory = tessdataDirectory();
  QStringList languages;
  if (directory.isEmpty()) return languages;
  for (const char* language : kPreferredLanguages) {
    const QString name = QString::fromLatin1(language);
    if (QFileInfo(QDir(directory).filePath(name + QStringLiteral(".traineddata"))).isReadable()) languages << name;
  }
  return languages;
}

Preparation defaultPreparation(const QImage& image) {
  // Measured on 10-14 px screen text (bench_ocr): doubling the size takes the error rate from
  // about 1.3 % to 0; three or four times reads no better and takes longer. Inverting a dark
  // ground gains a little at 1x and saves the engine its own per-line inversion tries. Gray
  // changes nothing measurable in accuracy but keeps the enlarged copy at one byte per pixel.
  Preparation preparation;
  preparation.gray = true;
  preparation.invertDark = true;
  const qint64 pixels = qint64(image.width()) * image.height();
  preparation.upscale = pixels * 4 <= kMaxPreparedPixels ? 2 : 1;
  return preparation;
}

QImage prepareForRecognition(const QImage& image, const Preparation& preparation) {
  QImage prepared = flattenedOnWhite(image);
  prepared = prepared.convertToFormat(preparation.gray ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (preparation.invertDark) {
    const QImage gray = preparation.gray ? prepared : prepared.convertToFormat(QImage::Format_Grayscale8);
    if (meanGray(gray) < 128.0) prepared.invertPixels();
  }
  if (preparation.upscale > 1) {
    prepared = prepared.scaled(prepared.width() * preparation.upscale, prepared.height() * preparation.upscale,
                               Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  return prepared;
}

LineRecognition recognizeLines(const QImage& image, const EngineOptions& options) {
  LineRecognition result;
  if (image.isNull() || image.width() < 1 || image.height() < 1) {
    result.error = QStringLiteral("the image is empty");
    return result;
  }
  const QStringList languages = options.languages.isEmpty() ? installedLanguages() : options.languages;
  if (languages.isEmpty()) {
    result.error = QStringLiteral("no language data is installed");
    return result;
  }
  const std::string key = languages.join(QLatin1Char('+')).toStdString();
  QString error;
  Engine engine = pool().acquire(key, tessdataDirectory(), error);
  if (!engine) {
    result.error = error;
    return result;
  }

#ifdef ROLLAGRAM_HAVE_OPENMP
  // The engine's parallel loops ask for a fixed number of threads; on a busy machine those
  // threads wait for each other and one image took 5-10 times as long. With dynamic adjustment
  // the runtime uses only the cores that are free (all of them on an idle machine).
  omp_set_dynamic(1);
#endif
  const Preparation preparation = options.preparation.value_or(defaultPreparation(image));
  const QImage prepared = prepareForRecognition(image, preparation);
  const int bytesPerPixel = prepared.format() == QImage::Format_Grayscale8 ? 1 : 3;
  std::vector<RecognizedLine> lines;
  for (const auto& [start, end] : strips(prepared)) {
    engine->SetImage(prepared.constScanLine(start), prepared.width(), end - start, bytesPerPixel,
                     int(prepared.bytesPerLine()));
    engine->SetSourceResolution(96 * std::max(1, preparation.upscale));
    engine->SetPageSegMode(options.layout == PageLayout::automatic ? tesseract::PSM_AUTO : tesseract::PSM_SINGLE_BLOCK);
    if (engine->Recognize(nullptr) != 0) {
      result.error = QStringLiteral("the recognizer failed on a %1x%2 image").arg(image.width()).arg(image.height());
      pool().release(key, std::move(engine));
      return result;
    }
    std::unique_ptr<tesseract::ResultIterator> words(engine->GetIterator());
    if (words && !words->Empty(tesseract::RIL_WORD)) {
      bool firstWord = true;
      do {
        int left = 0, top = 0, right = 0, bottom = 0;
        if (words->IsAtBeginningOf(tesseract::RIL_TEXTLINE) || firstWord) {
          words->BoundingBox(tesseract::RIL_TEXTLINE, &left, &top, &right, &bottom);
          lines.push_back({{}, bottom - top});
          firstWord = false;
        }
        const std::unique_ptr<char[]> text(words->GetUTF8Text(tesseract::RIL_WORD));
        words->BoundingBox(tesseract::RIL_WORD, &left, &top, &right, &bottom);
        // In the whole image's rows, so words keep their places across strips.
        lines.back().words.push_back({text ? QString::fromUtf8(text.get()) : QString(),
                                      QRect(QPoint(left, start + top), QPoint(right - 1, start + bottom - 1))});
      } while (words->Next(tesseract::RIL_WORD));
    }
  }
  result.lines = assembleLines(lines);
  pool().release(key, std::move(engine));
  return result;
}

void releaseIdleEngines() { pool().clear(); }

}  // namespace rollagram::ocr
