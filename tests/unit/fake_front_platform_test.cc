/*
 * Checks through the assembled view that a fresh fake lacks C:\.
 */
#include <gtest/gtest.h>

#include "tests/fake/fake_front_platform.h"

TEST(FakeFrontPlatform, AssemblesEveryService) {
  fake::FakeFrontPlatform p;
  platform::FrontPlatform view = p.View();
  EXPECT_FALSE(platform::FolderExists(view.files, "C:\\"));
}
