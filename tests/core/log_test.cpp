#include "core/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace rollagram::core {
namespace {

TEST(LogTest, CaptureSeesLinesBySinkExactlyAsWritten) {
  Log::Capture capture;
  Log::system(format("[rollagram] SAD: static frame (norm=%.2f), offset=0", 0.123));
  Log::out("[Capture] stream started");
  EXPECT_EQ(capture.texts(Log::Sink::system),
            std::vector<std::string>{"[rollagram] SAD: static frame (norm=0.12), offset=0"});
  EXPECT_EQ(capture.texts(Log::Sink::standardOutput), std::vector<std::string>{"[Capture] stream started"});
  EXPECT_TRUE(capture.contains("[Capture] stream started"));
  EXPECT_TRUE(capture.containsPrefix("[rollagram] SAD:"));
}

TEST(LogTest, NestedCapturesSeeOnlyTheirOwnLifetime) {
  Log::Capture outer;
  Log::system("first");
  {
    Log::Capture inner;
    Log::system("second");
    EXPECT_EQ(inner.texts(), std::vector<std::string>{"second"});
  }
  Log::system("third");
  EXPECT_EQ(outer.texts(), (std::vector<std::string>{"first", "second", "third"}));
}

TEST(LogTest, LinesFromManyThreadsAreNeitherLostNorTorn) {
  Log::Capture capture;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 200; ++i) Log::system(format("[rollagram] worker %d line %d", t, i));
    });
  }
  for (auto& thread : threads) thread.join();
  const auto lines = capture.texts();
  ASSERT_EQ(lines.size(), 800u);
  for (const auto& line : lines) EXPECT_EQ(line.rfind("[rollagram] worker ", 0), 0u) << line;
}

TEST(LogTest, FormatHandlesLongAndEmptyResults) {
  EXPECT_EQ(format("%s", ""), "");
  const std::string longText(5000, 'x');
  EXPECT_EQ(format("%s!", longText.c_str()), longText + "!");
  EXPECT_EQ(format("%ld|%.3f|%d", -7L, 0.5, 42), "-7|0.500|42");
}

}  // namespace
}  // namespace rollagram::core
