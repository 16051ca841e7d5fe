#include "core/qt_scheduler.h"

#include <QMetaObject>
#include <QTimer>
#include <algorithm>
#include <cmath>

#include "core/media_clock.h"

namespace rollagram::core {

namespace {

int toMilliseconds(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<int>(std::min(std::ceil(seconds * 1000.0), 2.0e9));
}

}  // namespace

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()), mainThread_(std::this_thread::get_id()) {
  const int threads = std::max(2, QThread::idealThreadCount());
  utility_.setMaxThreadCount(threads);
  userInitiated_.setMaxThreadCount(threads);
}

QtScheduler::~QtScheduler() {
  userInitiated_.waitForDone();
  utility_.waitForDone();
}

void QtScheduler::onMain(Task work) {
  QMetaObject::invokeMethod(context_.get(), std::move(work), Qt::QueuedConnection);
}

void QtScheduler::post(Task work) { onMain(std::move(work)); }

TimerHandle QtScheduler::postAfter(double delaySeconds, Task work) {
  TimerHandle handle = newHandle();
  const int ms = toMilliseconds(delaySeconds);
  QObject* context = context_.get();
  onMain([context, ms, handle, work = std::move(work)]() mutable {
    if (handle.isCancelled()) return;
    QTimer::singleShot(ms, Qt::PreciseTimer, context, [handle, work = std::move(work)]() {
      if (!handle.isCancelled()) work();
    });
  });
  return handle;
}

TimerHandle QtScheduler::repeating(double intervalSeconds, Task work) {
  TimerHandle handle = newHandle();
  const int ms = std::max(1, toMilliseconds(intervalSeconds));
  QObject* context = context_.get();
  onMain([context, ms, handle, work = std::move(work)]() mutable {
    if (handle.isCancelled()) return;
    auto* timer = new QTimer(context);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(ms);
    QObject::connect(timer, &QTimer::timeout, context, [timer, handle, work = std::move(work)]() {
      if (handle.isCancelled()) {
        timer->stop();
        timer->deleteLater();
        return;
      }
      work();
    });
    timer->start();
  });
  return handle;
}

double QtScheduler::now() const { return mediaClockNow(); }

QThreadPool& QtScheduler::pool(Pool which) { return which == Pool::utility ? utility_ : userInitiated_; }

void QtScheduler::runInBackground(Pool which, Task work) { pool(which).start(std::move(work)); }

bool QtScheduler::isMainThread() const { return std::this_thread::get_id() == mainThread_; }

}  // namespace rollagram::core
