#include "app/app_commands.h"

#include <gtest/gtest.h>

namespace rollagram::app {
namespace {

TEST(AppCommandsTest, LinksAreMatchedExactly) {
  const std::pair<const char*, std::optional<AppCommand>> cases[] = {
      {"rollagram://scrolling", AppCommand::scrolling},
      {"rollagram://scroll", AppCommand::scrolling},
      {"rollagram://region", AppCommand::region},
      {"rollagram://area", AppCommand::region},
      {"rollagram://ocr", AppCommand::ocr},
      {"rollagram://guide", AppCommand::guide},
      {"rollagram://region/extra?x=1#y", AppCommand::region},
      {"rollagram://scroll:80", AppCommand::scrolling},
      {"rollagram://Scroll", std::nullopt},
      {"Rollagram://scroll", std::nullopt},
      {"rollagram://window", std::nullopt},
      {"rollagram://", std::nullopt},
      {"other://scroll", std::nullopt},
      {"scroll", std::nullopt},
  };
  for (const auto& [url, command] : cases) EXPECT_EQ(commandForUrl(QString::fromUtf8(url)), command) << url;
}

TEST(AppCommandsTest, WordsThatBelongToTheTrayApplication) {
  EXPECT_TRUE(isTrayRequest({}));
  EXPECT_EQ(commandForArguments({}), AppCommand::show);
  for (const char* word : {"scrolling", "region", "ocr", "repeat", "window", "gif", "guide", "preferences"}) {
    EXPECT_TRUE(isTrayRequest({QString::fromUtf8(word)})) << word;
    EXPECT_TRUE(commandForArguments({QString::fromUtf8(word)})) << word;
  }
  // With arguments these are commands of their own ("ocr FILE"); others are not the tray's.
  EXPECT_FALSE(isTrayRequest({"ocr", "shot.png"}));
  EXPECT_FALSE(isTrayRequest({"capture"}));
  EXPECT_TRUE(isTrayRequest({"rollagram://area", "rollagram://ocr"}));
  EXPECT_EQ(commandForArguments({"rollagram://area", "rollagram://ocr"}), AppCommand::region);
  EXPECT_TRUE(isTrayRequest({"rollagram://nothing"}));
  EXPECT_EQ(commandForArguments({"rollagram://nothing"}), std::nullopt);
}

}  // namespace
}  // namespace rollagram::app
