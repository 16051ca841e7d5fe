#include <QTextStream>
#include <cstdio>

#include "app/command_line.h"

int main(int argc, char** argv) {
  QTextStream out(stdout);
  QTextStream err(stderr);
  const int status = rollagram::app::runCommandLine(argc, argv, out, err);
  out.flush();
  err.flush();
  return status;
}
