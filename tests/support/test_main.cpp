// Test programs start the window layer first, offscreen unless told otherwise. Each
// test process gets a runtime folder of its own, so windows and named mutexes of tests
// running side by side never meet (child processes inherit it).
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::string g_runtime_dir;
void remove_runtime_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_runtime_dir, ignored);
}
// The program checks for updates over https by itself (yt-dlp's, 5 s after its window
// is made): in tests such a request, and any https request not for this machine, goes to
// a proxy that refuses it, so nothing reaches the internet. The port stays taken, never
// listened on, while the tests run; child processes inherit the setting.
void refuse_outside_https() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    return;
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  for (const char* name : {"https_proxy", "HTTPS_PROXY"}) setenv(name, proxy.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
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
  refuse_outside_https();
  testing::InitGoogleTest(&argc, argv);
  win32_test::init(argc, argv);
  return RUN_ALL_TESTS();
}
