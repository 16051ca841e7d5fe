#include "core/private_display.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace rollagram::core {

namespace {

using Clock = std::chrono::steady_clock;

bool waitForExit(pid_t pid, std::chrono::milliseconds limit) {
  const auto deadline = Clock::now() + limit;
  while (Clock::now() < deadline) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid || (r < 0 && errno == ECHILD)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace

bool PrivateDisplay::start(int width, int height, QString* error, int depth) {
  stop();
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    *error = QStringLiteral("pipe: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x" + std::to_string(depth);
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    *error = QStringLiteral("fork: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    close(fds[0]);
    close(fds[1]);
    return false;
  }
  if (pid == 0) {
    // The server must not outlive us.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent) _exit(127);
    close(fds[0]);
    const int writeFd = dup(fds[1]);  // dup clears close-on-exec
    const std::string fdText = std::to_string(writeFd);
    if (std::getenv("ROLLAGRAM_XVFB_VERBOSE") == nullptr) {
      const int null = open("/dev/null", O_WRONLY);
      if (null >= 0) {
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
      }
    }
    execlp("Xvfb", "Xvfb", "-displayfd", fdText.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
           "+extension", "RANDR", "+extension", "XTEST", "+extension", "DAMAGE", "+extension", "Composite",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  pid_ = pid;

  // Xvfb writes its display number once it accepts connections.
  std::string number;
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  bool complete = false;
  while (!complete && Clock::now() < deadline) {
    pollfd p{fds[0], POLLIN, 0};
    const int ready = poll(&p, 1, 100);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    char buffer[32];
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;  // the server ended before telling its display
    for (ssize_t i = 0; i < n; ++i) {
      if (buffer[i] == '\n') {
        complete = true;
        break;
      }
      number.push_back(buffer[i]);
    }
  }
  close(fds[0]);
  if (!complete || number.empty()) {
    *error = QStringLiteral("the virtual display (Xvfb) did not start; scripts/install-deps installs it");
    stop();
    return false;
  }
  displayNumber_ = std::stoi(number);
  return true;
}

void PrivateDisplay::stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!waitForExit(pid_, std::chrono::seconds(5))) {
    kill(pid_, SIGKILL);
    waitForExit(pid_, std::chrono::seconds(5));
  }
  pid_ = -1;
  displayNumber_ = -1;
}

}  // namespace rollagram::core
