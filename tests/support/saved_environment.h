// Environment variables a fixture changes for its tests, put back as they were when it
// is done: the next test of the process must find what the test program set at start
// (the proxy that keeps requests on this machine, above all).
#pragma once

#include "support/loopback.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_env {

class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::vector<std::string> names) {
    for (std::string& name : names) {
      const char* value = std::getenv(name.c_str());
      saved_.emplace_back(std::move(name), value ? std::optional<std::string>(value) : std::nullopt);
    }
  }
  ~SavedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// While it lives, anything sent past the hosts in `direct` goes to a proxy on
// 127.0.0.1 that is not there, so it fails at once and never leaves the machine.
class ProxyToNowhere {
 public:
  explicit ProxyToNowhere(const std::string& direct = "127.0.0.1") {
    const std::string nowhere = "http://127.0.0.1:" + std::to_string(test_http::closed_port());
    for (const char* name : {"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      setenv(name, nowhere.c_str(), 1);
    setenv("no_proxy", direct.c_str(), 1);
    unsetenv("NO_PROXY");
  }

 private:
  SavedEnvironment saved_{{"http_proxy", "https_proxy", "HTTPS_PROXY", "ALL_PROXY", "all_proxy", "no_proxy", "NO_PROXY"}};
};

}  // namespace test_env
