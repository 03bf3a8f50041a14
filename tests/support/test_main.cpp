// Test programs start the window layer first, offscreen unless told otherwise. Each
// test process gets a runtime folder of its own, so windows and named mutexes of tests
// running side by side never meet (child processes inherit it).
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string g_runtime_dir;
void remove_runtime_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_runtime_dir, ignored);
}
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The interface language follows the environment: tests expect English unless they say.
  setenv("LANGUAGE", "en", 1);
  // Short, so that socket names in it fit a socket address.
  std::string pattern = "/tmp/svt-XXXXXX";
  if (char* made = mkdtemp(pattern.data())) {
    g_runtime_dir = made;
    setenv("XDG_RUNTIME_DIR", made, 1);
    std::atexit(remove_runtime_dir);
  }
  testing::InitGoogleTest(&argc, argv);
  win32_test::init(argc, argv);
  return RUN_ALL_TESTS();
}
