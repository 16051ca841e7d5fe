#include "app/stitch_warnings.h"

namespace rollagram::app {

QStringList stitchWarnings(const stitch::StitchResult& result) {
  QStringList lines;
  for (const stitch::UnverifiedJoin& join : result.unverifiedJoins) {
    lines << QStringLiteral(
                 "frames %1 and %2 share no rows that prove how they join; they are shown one below the other, "
                 "with a striped band at row %3")
                 .arg(join.earlierFrame + 1)
                 .arg(join.laterFrame + 1)
                 .arg(join.row);
  }
  if (result.omittedRows > 0) {
    lines << QStringLiteral("the result was cut to %1 rows: the last %2 rows did not fit into memory")
                 .arg(result.image.height())
                 .arg(result.omittedRows);
  }
  return lines;
}

}  // namespace rollagram::app
