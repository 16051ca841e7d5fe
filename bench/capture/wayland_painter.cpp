// A full-screen Wayland window for the stream benchmark: each line on standard input flips the
// colour of a 16 × 16 square in its middle; "animate" makes it flip as often as the compositor
// takes new pictures (Qt throttles the repaints to its frame callbacks).
#include <unistd.h>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QSocketNotifier>
#include <QTimer>

namespace {

class Painter final : public QRasterWindow {
 public:
  void flip() {
    dark_ = !dark_;
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(0, 0), size()), QColor(0x30, 0x60, 0x90));
    painter.fillRect(QRect(width() / 2, height() / 2, 16, 16), dark_ ? Qt::black : Qt::white);
  }

 private:
  bool dark_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  Painter window;
  window.setTitle(QStringLiteral("stream-bench"));
  window.showFullScreen();
  QTimer animation;
  QObject::connect(&animation, &QTimer::timeout, [&] { window.flip(); });
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
      app.quit();
      return;
    }
    if (got >= 7 && QByteArray(buffer, static_cast<int>(got)).startsWith("animate")) {
      animation.start(1);
      return;
    }
    window.flip();
  });
  return app.exec();
}
