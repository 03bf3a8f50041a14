// A notification-area host for a test desktop: org.kde.StatusNotifierWatcher on the
// desktop's session bus, served from a thread of its own, with a registered host, so
// that programs show StatusNotifierItems; and the calls a tray makes on an item.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace desktop_test {

class StatusWatcher {
 public:
  ~StatusWatcher() { stop(); }
  bool start(const std::string& bus_address, std::string* why);
  void stop();
  // The items registered so far (bus names), in order.
  std::vector<std::string> items();
  // Whether `name` has an owner on the bus now.
  bool name_owned(const std::string& name);
  // Activate or ContextMenu (at x, y) of an item, as a tray does on a click; false when
  // the call failed.
  bool call_item(const std::string& item, const char* method, int x = 0, int y = 0);
  // The title of the item's tool tip, "" when it cannot be read.
  std::string tooltip_title(const std::string& item);

 private:
  void serve();
  std::string address_;
  void* serving_ = nullptr;  // DBusConnection*: the watcher's
  void* calling_ = nullptr;  // DBusConnection*: the test's calls
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::vector<std::string> items_;
  friend struct WatcherAccess;
};

}  // namespace desktop_test
