#include <QTextStream>
#include <cstdio>

#include "app/command_line.h"
#include "app/image_output.h"
#include "core/memory.h"

int main(int argc, char** argv) {
  rollagram::app::guardStandardStreams();
  rollagram::core::allowLargeImageReads();
  QTextStream out(stdout);
  QTextStream err(stderr);
  const int status = rollagram::app::runCommandLine(argc, argv, out, err);
  out.flush();
  err.flush();
  return status;
}
