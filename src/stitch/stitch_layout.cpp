#include "stitch/stitch_layout.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "core/log.h"
#include "stitch/thresholds.h"

namespace rollagram::stitch {

namespace {

using thresholds::kCutMargin;
using thresholds::kMinOverlapRows;
using thresholds::kSeparatorRows;

struct Member {
  int frame = 0;
  std::int64_t position = 0;  // document row of the frame's first content row
};

// Frames joined by proven offsets, in capture order; duplicates (no movement) left out.
struct Part {
  std::vector<Member> members;
};

// Content rows of two frames agree over the moving columns.
bool rowsAgree(const QImage& a, int rowA, const QImage& b, int rowB, const ColumnRuns& columns) {
  const auto* pa = reinterpret_cast<const std::uint32_t*>(a.constScanLine(rowA));
  const auto* pb = reinterpret_cast<const std::uint32_t*>(b.constScanLine(rowB));
  for (const auto& [first, end] : columns) {
    if (std::memcmp(pa + first, pb + first, std::size_t(end - first) * 4) != 0) return false;
  }
  return true;
}

std::int64_t rowDifference(const QImage& a, int rowA, const QImage& b, int rowB, const ColumnRuns& columns) {
  const auto* pa = a.constScanLine(rowA);
  const auto* pb = b.constScanLine(rowB);
  std::int64_t sum = 0;
  for (const auto& [first, end] : columns) {
    for (int x = 4 * first; x < 4 * end; ++x) sum += std::abs(int(pa[x]) - int(pb[x]));
  }
  return sum;
}

// The document row where `lower` takes over from `upper`: in the middle of their overlap when the
// rows around it agree, else in the middle of the longest run of agreeing rows, else at the row
// that differs least (redrawn content agrees nowhere exactly).
std::int64_t cutRow(const QImage& upper, std::int64_t upperPos, const QImage& lower, std::int64_t lowerPos, int top,
                    int contentRows, const ColumnRuns& columns) {
  const std::int64_t from = lowerPos;
  const std::int64_t to = upperPos + contentRows;  // exclusive
  if (to <= from) return from;
  auto agree = [&](std::int64_t d) {
    return rowsAgree(upper, int(top + d - upperPos), lower, int(top + d - lowerPos), columns);
  };
  const std::int64_t middle = from + (to - from) / 2;
  bool aroundMiddle = true;
  for (std::int64_t d = std::max(from, middle - kCutMargin); d <= std::min(to - 1, middle + kCutMargin); ++d)
    aroundMiddle = aroundMiddle && agree(d);
  if (aroundMiddle) return middle;

  std::int64_t bestStart = -1, bestLength = 0, runStart = -1;
  for (std::int64_t d = from; d <= to; ++d) {
    const bool ok = d < to && agree(d);
    if (ok && runStart < 0) runStart = d;
    if (!ok && runStart >= 0) {
      if (d - runStart > bestLength) {
        bestLength = d - runStart;
        bestStart = runStart;
      }
      runStart = -1;
    }
  }
  if (bestLength > 0) return bestStart + bestLength / 2;

  std::int64_t best = middle;
  std::int64_t smallest = std::numeric_limits<std::int64_t>::max();
  for (std::int64_t d = from; d < to; ++d) {
    const std::int64_t diff = rowDifference(upper, int(top + d - upperPos), lower, int(top + d - lowerPos), columns);
    if (diff < smallest || (diff == smallest && std::llabs(d - middle) < std::llabs(best - middle))) {
      smallest = diff;
      best = d;
    }
  }
  return best;
}

// The frames of a part that the layout needs, ordered by position: the latest of each position,
// and no frame that adds fewer than minStepRows rows when its neighbours still overlap without it.
std::vector<Member> keptMembers(const Part& part, int contentRows, const StitchingConfig& config) {
  std::vector<Member> sorted;
  for (const Member& m : part.members) {
    auto same = std::find_if(sorted.begin(), sorted.end(), [&](const Member& k) { return k.position == m.position; });
    if (same == sorted.end()) {
      sorted.push_back(m);
    } else {
      *same = m;  // members come in capture order: the later one
    }
  }
  std::sort(sorted.begin(), sorted.end(), [](const Member& a, const Member& b) { return a.position < b.position; });
  std::vector<Member> kept;
  for (std::size_t j = 0; j < sorted.size(); ++j) {
    if (!kept.empty() && j + 1 < sorted.size()) {
      const std::int64_t step = sorted[j].position - kept.back().position;
      const std::int64_t nextStep = sorted[j + 1].position - kept.back().position;
      if (step < config.minStepRows && nextStep <= contentRows - kMinOverlapRows) {
        core::Log::system(
            core::format("[rollagram] measure[%d]: skipping duplicate (d=%.1f)", sorted[j].frame, double(step)));
        continue;
      }
    }
    kept.push_back(sorted[j]);
  }
  return kept;
}

}  // namespace

StitchLayout layOutFrames(const std::vector<QImage>& frames, const std::vector<FrameLink>& links,
                          const StaticRegions& regions, const StitchingConfig& config) {
  StitchLayout layout;
  if (frames.empty()) return layout;
  const int frameH = frames.front().height();
  layout.width = frames.front().width();
  const int n = int(frames.size());
  const int top = std::clamp(regions.top, 0, frameH);
  const int bottom = std::clamp(regions.bottom, 0, frameH - top);
  const int contentRows = frameH - top - bottom;
  if (contentRows <= 0 || regions.allStatic()) {
    // Nothing ever moved: the first frame is the whole result.
    layout.pieces.push_back({0, 0, frameH, 0});
    layout.height = frameH;
    return layout;
  }

  // Each frame's part and its position in that part's document, from the frame it is linked to.
  std::vector<Part> parts(1);
  std::vector<int> partOf(std::size_t(n), 0);
  std::vector<std::int64_t> positionOf(std::size_t(n), 0);
  parts.back().members.push_back({0, 0});
  for (int i = 1; i < n; ++i) {
    const FrameLink& link = links[std::size_t(i)];
    PairMeasurement pair = link.measurement;
    // Content rows of two joined frames overlap; a join that claims otherwise joins nothing.
    if (pair.kind == PairMeasurement::Kind::moved && std::abs(std::int64_t{pair.offset}) >= contentRows) pair = {};
    if (link.anchor < 0 || link.anchor >= i) pair = {};
    const auto anchor = std::size_t(std::clamp(link.anchor, 0, i - 1));
    switch (pair.kind) {
      case PairMeasurement::Kind::moved:
        partOf[std::size_t(i)] = partOf[anchor];
        positionOf[std::size_t(i)] = positionOf[anchor] + pair.offset;
        parts[std::size_t(partOf[anchor])].members.push_back({i, positionOf[std::size_t(i)]});
        core::Log::system(core::format("[rollagram] measure[%d]: sad=%.1f conf=%.2f accum=%.1f", i, double(pair.offset),
                                       pair.confidence, double(positionOf[std::size_t(i)])));
        break;
      case PairMeasurement::Kind::still:
        // Same place, later picture: it takes the place over (what changed in place since — a
        // typed line, shading that faded — is the newer state).
        partOf[std::size_t(i)] = partOf[anchor];
        positionOf[std::size_t(i)] = positionOf[anchor];
        parts[std::size_t(partOf[anchor])].members.push_back({i, positionOf[anchor]});
        core::Log::system(core::format("[rollagram] measure[%d]: no movement (d=%.1f)", i, 0.0));
        break;
      case PairMeasurement::Kind::unverified:
        core::Log::system(core::format("[rollagram] measure[%d]: join to frame %d unproven, new part", i, i - 1));
        layout.unverifiedJoins.push_back({i - 1, i, 0});
        partOf[std::size_t(i)] = int(parts.size());
        parts.emplace_back();
        parts.back().members.push_back({i, 0});
        break;
    }
  }

  const ColumnRuns& columns = regions.movingColumns;
  std::int64_t cursor = 0;
  if (top > 0) {
    layout.pieces.push_back({0, 0, top, 0});
    cursor = top;
  }
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k > 0) {
      layout.separators.push_back(cursor);
      layout.unverifiedJoins[k - 1].row = int(std::min<std::int64_t>(cursor, std::numeric_limits<int>::max()));
      cursor += kSeparatorRows;
    }
    const std::vector<Member> kept = keptMembers(parts[k], contentRows, config);
    const std::int64_t first = kept.front().position;
    const std::int64_t base = cursor - first;
    std::int64_t from = first;
    for (std::size_t j = 0; j < kept.size(); ++j) {
      const Member& m = kept[j];
      std::int64_t to = m.position + contentRows;
      if (j + 1 < kept.size()) {
        const Member& next = kept[j + 1];
        to = cutRow(frames[std::size_t(m.frame)], m.position, frames[std::size_t(next.frame)], next.position, top,
                    contentRows, columns);
        layout.cuts.push_back({base + to, next.frame, next.position, next.position - m.position});
      }
      if (to > from) {
        layout.pieces.push_back({m.frame, int(top + from - m.position), int(to - from), base + from});
        core::Log::system(core::format("[rollagram] draw[%d] y=%.0f cut=%.0f offset=%.1f", m.frame,
                                       double(base + m.position - top), double(base + from), double(m.position)));
      }
      from = std::max(from, to);
    }
    cursor = base + kept.back().position + contentRows;
  }
  if (bottom > 0) {
    layout.pieces.push_back({n - 1, frameH - bottom, bottom, cursor});
    cursor += bottom;
  }
  layout.height = cursor;
  return layout;
}

}  // namespace rollagram::stitch
