// Test programs start the window layer first, offscreen unless told otherwise.
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  testing::InitGoogleTest(&argc, argv);
  win32_test::init(argc, argv);
  return RUN_ALL_TESTS();
}
