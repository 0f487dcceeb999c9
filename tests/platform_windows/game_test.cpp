// This machine as the game's metadata names it, on 64-bit Windows.
#include "platform/game.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Game, WindowsOnX64Names) {
  EXPECT_STREQ(platform::game_os_name(), "windows");
  EXPECT_STREQ(platform::game_arch(), "x86_64");
  EXPECT_STREQ(platform::java_runtime_platform(), "windows-x64");
  EXPECT_EQ(platform::class_path_separator(), ';');
  EXPECT_STREQ(platform::java_executable_name(), "java.exe");
}

}  // namespace
