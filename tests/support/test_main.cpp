// Test programs start the window layer first, offscreen unless told otherwise. Each
// test process gets a runtime folder of its own, so windows and named mutexes of tests
// running side by side never meet (child processes inherit it).
#include "platform/win32/win32_test.h"
#include "outside_requests.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

namespace {
std::string g_runtime_dir;
void remove_runtime_dir() {
  std::error_code ignored;
  std::filesystem::remove_all(g_runtime_dir, ignored);
}
// The program checks for updates over https by itself (yt-dlp's, 5 s after its window
// is made; its own, 3 s after start): in tests such a request, and any https request not
// for this machine, goes to a proxy here that takes the connection and closes it, so
// nothing reaches the internet. Child processes inherit the setting; their tries are
// counted too.
std::atomic<int> g_outside_tries{0};
const char* const kProxyNames[] = {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY",
                                   "all_proxy",  "no_proxy",    "NO_PROXY"};

void take_outside_tries(int fd) {
  for (;;) {
    const int connection = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      return;
    }
    ++g_outside_tries;
    close(connection);
  }
}

bool send_outside_https_here() {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0 || listen(fd, 64) != 0)
    return false;
  std::thread(take_outside_tries, fd).detach();
  const std::string proxy = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  for (const char* name : {"https_proxy", "HTTPS_PROXY"}) setenv(name, proxy.c_str(), 1);
  setenv("no_proxy", "127.0.0.1,localhost", 1);
  return true;
}

std::map<std::string, std::string> proxy_settings() {
  std::map<std::string, std::string> settings;
  for (const char* name : kProxyNames)
    if (const char* value = std::getenv(name)) settings[name] = value;
  return settings;
}

// A test that changes the proxy settings must put them back: the tests after it in the
// same process would otherwise send their requests out.
class ProxySettingsKept : public testing::Environment {
 public:
  void SetUp() override { at_start_ = proxy_settings(); }
  void TearDown() override {
    EXPECT_EQ(proxy_settings(), at_start_) << "a test left the proxy settings changed";
  }

 private:
  std::map<std::string, std::string> at_start_;
};
}  // namespace

int test_offline::outside_tries() { return g_outside_tries.load(); }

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
    // A speech server of the desktop is never reached, nor started, by a test that is not
    // about speech: nobody listens at this place unless the test puts a server there.
    setenv("SPEECHD_ADDRESS", ("unix_socket:" + g_runtime_dir + "/speechd.sock").c_str(), 1);
  }
  if (!send_outside_https_here()) {
    std::fprintf(stderr, "no proxy on 127.0.0.1 for outside requests: %s\n", std::strerror(errno));
    return 1;
  }
  testing::InitGoogleTest(&argc, argv);
  testing::AddGlobalTestEnvironment(new ProxySettingsKept);
  win32_test::init(argc, argv);
  return RUN_ALL_TESTS();
}
