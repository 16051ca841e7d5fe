#include "support/pdf_readers.h"

#include <QDir>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>

namespace rollagram::support {

namespace {

// Runs a program to its end; its standard output, or nothing when it fails.
std::optional<QByteArray> run(const QString& program, const QStringList& args, QString* error) {
  QProcess process;
  process.start(program, args);
  if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
    if (error != nullptr) {
      *error = program + QStringLiteral(": ") + QString::fromLocal8Bit(process.readAllStandardError()).trimmed() +
               process.errorString();
    }
    return std::nullopt;
  }
  return process.readAllStandardOutput();
}

}  // namespace

const char* pdfReaderName(PdfReader reader) { return reader == PdfReader::poppler ? "poppler" : "mupdf"; }

std::optional<std::vector<QSizeF>> pdfPageSizes(const QString& pdf) {
  const auto info =
      run(QStringLiteral("pdfinfo"),
          {QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"), QStringLiteral("100000"), pdf}, nullptr);
  if (!info) return std::nullopt;
  std::vector<QSizeF> sizes;
  static const QRegularExpression pageSize(QStringLiteral("^Page\\s+\\d+ size:\\s+([0-9.]+) x ([0-9.]+) pts"),
                                           QRegularExpression::MultilineOption);
  for (auto match = pageSize.globalMatch(QString::fromLatin1(*info)); match.hasNext();) {
    const auto m = match.next();
    sizes.emplace_back(m.captured(1).toDouble(), m.captured(2).toDouble());
  }
  return sizes;
}

std::optional<std::vector<QImage>> renderPdfPages(PdfReader reader, const QString& pdf, QString* error) {
  QTemporaryDir dir;
  if (!dir.isValid()) return std::nullopt;
  const QString prefix = dir.filePath(QStringLiteral("page"));
  const bool drawn = reader == PdfReader::poppler
                         ? run(QStringLiteral("pdftoppm"),
                               {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), pdf, prefix}, error)
                               .has_value()
                         : run(QStringLiteral("mutool"),
                               {QStringLiteral("draw"), QStringLiteral("-q"), QStringLiteral("-r"),
                                QStringLiteral("72"), QStringLiteral("-o"), prefix + QStringLiteral("-%d.png"), pdf},
                               error)
                               .has_value();
  if (!drawn) return std::nullopt;
  // pdftoppm pads the page number to the width of the last one; mutool does not.
  QStringList files = QDir(dir.path()).entryList({QStringLiteral("page-*.png")}, QDir::Files);
  auto number = [](const QString& name) {
    return name.section(QLatin1Char('-'), 1).section(QLatin1Char('.'), 0, 0).toInt();
  };
  std::sort(files.begin(), files.end(), [&](const QString& a, const QString& b) { return number(a) < number(b); });
  std::vector<QImage> pages;
  for (const QString& file : files) {
    QImage page(dir.filePath(file));
    if (page.isNull()) {
      if (error != nullptr) *error = QStringLiteral("unreadable page image ") + file;
      return std::nullopt;
    }
    pages.push_back(page.convertToFormat(QImage::Format_RGB32));
  }
  return pages;
}

QImage stackedPages(const std::vector<QImage>& pages) {
  if (pages.empty()) return {};
  int height = 0;
  for (const QImage& page : pages) height += page.height();
  QImage stack(pages.front().width(), height, QImage::Format_RGB32);
  stack.fill(Qt::magenta);
  QPainter painter(&stack);
  int top = 0;
  for (const QImage& page : pages) {
    painter.drawImage(0, top, page);
    top += page.height();
  }
  return stack;
}

}  // namespace rollagram::support
