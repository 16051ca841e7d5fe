#include "app/image_files.h"

#include <QImageReader>
#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

#include "core/quiet_stderr.h"

namespace rollagram::app {

std::vector<ImageFile> readImageFiles(const QStringList& paths, QImage::Format format, int threads) {
  const int count = int(paths.size());
  std::vector<ImageFile> files(size_t(count), ImageFile{});
  if (count == 0) return files;
  if (threads <= 0) threads = int(std::max(1u, std::thread::hardware_concurrency()));
  threads = std::min(threads, count);

  std::atomic<int> next{0};
  std::atomic<int> firstFailure{count};
  auto work = [&] {
    for (int k = next++; k < count; k = next++) {
      if (k > firstFailure.load()) continue;  // a file before it already failed: its result is never used
      QImageReader reader(paths[k]);
      QImage image = reader.read();
      QString error = image.isNull() ? reader.errorString() : QString();
      if (!image.isNull()) {
        image = std::move(image).convertToFormat(format);  // in place where Qt can
        if (image.isNull()) error = QStringLiteral("not enough memory for its pixels");
      }
      if (image.isNull()) {
        files[size_t(k)].error = error;
        for (int seen = firstFailure.load(); k < seen && !firstFailure.compare_exchange_weak(seen, k);) {
        }
      }
      files[size_t(k)].image = std::move(image);
    }
  };

  const core::QuietStderr quiet;  // libpng's default handler writes to stderr from any thread
  std::vector<std::thread> helpers;
  try {
    for (int t = 1; t < threads; ++t) helpers.emplace_back(work);
  } catch (const std::system_error&) {
    // Fewer helpers than asked for (no threads left): the ones running and this thread share the files.
  }
  work();
  for (std::thread& helper : helpers) helper.join();
  return files;
}

}  // namespace rollagram::app
