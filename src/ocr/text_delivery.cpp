#include "ocr/text_delivery.h"

#include <QClipboard>
#include <QMimeData>

#include "core/log.h"
#include "core/settings.h"

namespace rollagram::ocr {

bool usesOCRSpace() {
  const std::optional<QString> engine = core::Settings::shared().string(core::SettingsKey::ocrEngine);
  return engine && *engine == QLatin1String(core::OcrEngineValue::ocrSpace);
}

QString removeLineBreaks(const QString& text) {
  const QString paragraphBreak = QStringLiteral("\n\n");
  QStringList pieces = text.split(paragraphBreak);
  for (QString& piece : pieces) piece.replace(QLatin1Char('\n'), QLatin1Char(' '));
  return pieces.join(paragraphBreak);
}

void deliverRecognizedText(const std::optional<QString>& text, const std::function<void(bool found)>& report,
                           QClipboard* clipboard) {
  if (!text || text->isEmpty() || clipboard == nullptr) {
    if (report) report(false);
    return;
  }
  const bool remove = core::Settings::shared().ocrRemoveLinebreaks();
  const QString copied = remove ? removeLineBreaks(*text) : *text;
  // Only text/plain: the recognized text replaces whatever was on the clipboard.
  auto* data = new QMimeData;
  data->setText(copied);
  clipboard->setMimeData(data);
  core::Log::system(core::format("[rollagram] OCR: copied %d chars (linebreaks=%s)", static_cast<int>(copied.size()),
                                 remove ? "removed" : "kept"));
  if (report) report(true);
}

}  // namespace rollagram::ocr
