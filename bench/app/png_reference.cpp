// The reference for `rollagram stitch`: a program that only reads the frames and writes a PNG of
// the stitched size, with OpenCV's default codec settings (cv::imread and cv::imwrite, no flags).
// Frame k's rows go below the rows frame k-1 already gave, at the offsets the frame set was cut at,
// so the written picture is the same page the stitch command produces.
//
//   bench_png_reference OUT.png HEADER OFFSETS FRAME…    (OFFSETS: "0,517,…"; HEADER: fixed rows on top)

#include <cstdio>
#include <cstdlib>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <sstream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: bench_png_reference OUT.png HEADER OFFSETS FRAME...\n");
    return 2;
  }
  const int header = std::atoi(argv[2]);
  std::vector<int> offsets;
  std::stringstream list(argv[3]);
  for (std::string word; std::getline(list, word, ',');) offsets.push_back(std::stoi(word));
  const int count = argc - 4;
  if (static_cast<int>(offsets.size()) != count) {
    std::fprintf(stderr, "%zu offsets for %d frames\n", offsets.size(), count);
    return 2;
  }

  std::vector<cv::Mat> frames;
  for (int k = 0; k < count; ++k) {
    frames.push_back(cv::imread(argv[4 + k]));
    if (frames.back().empty()) {
      std::fprintf(stderr, "cannot read %s\n", argv[4 + k]);
      return 1;
    }
  }
  const int visible = frames.front().rows - header;
  cv::Mat out(header + offsets.back() - offsets.front() + visible, frames.front().cols, frames.front().type());
  frames.front().rowRange(0, header).copyTo(out.rowRange(0, header));
  int filled = header;  // rows of `out` written so far
  for (int k = 0; k < count; ++k) {
    const int top = header + offsets[k] - offsets.front();  // where this frame's content starts in `out`
    const int from = filled - top;                          // first content row not yet in `out`
    if (from >= visible) continue;
    frames[k].rowRange(header + from, header + visible).copyTo(out.rowRange(filled, top + visible));
    filled = top + visible;
  }
  if (!cv::imwrite(argv[1], out)) {
    std::fprintf(stderr, "cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
