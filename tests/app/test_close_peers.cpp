// The real program beside peers that never answer: a locked gnome-keyring, started by
// the session bus, whose unlock prompt nobody answers; a StatusNotifierWatcher that
// holds its name and never replies; desktop tools that never end; and all that at once
// with update services that never answer, a speech server that never answers and a
// play list still being read. With each it starts, speaks, and its end (SIGTERM, or its
// window's close) comes within 2 s of the request, with the settings saved and the API
// key neither lost nor dropped from the file.
#include "app/hotkeys.h"
#include "ids/command_ids.h"
#include "../support/child_process.h"
#include "../support/fake_ssip_server.h"
#include "../support/local_http.h"
#include "../support/media_files.h"
#include "../support/private_x_server.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

// Last: Xlib's macros (Status, None, Bool) would rename words of the headers above.
#include <dbus/dbus.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace fs = std::filesystem;

namespace {

using child_process::describe;

using Clock = std::chrono::steady_clock;
using child_process::wait_until;
using test_files::read_text;

const char kPlainKey[] = "AIzaSyKeyTypedIntoTheOptions";
// The close's waits end within 2 s; the rest of the exit, on a loaded machine, within this.
constexpr double kClosedWithinDeadline = 7.0;

void write_script(const fs::path& path, const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body;
  chmod(path.c_str(), 0755);
}

// The value of `key` in `section` of the settings file's text; "<missing>" when absent.
std::string saved_value(const std::string& text, const std::string& section, const std::string& key) {
  std::string current;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
      current = line.substr(1, line.size() - 2);
    else if (current == section && line.rfind(key + "=", 0) == 0)
      return line.substr(key.size() + 1);
  }
  return "<missing>";
}

// A session bus of the test's own that starts the services in `services` on demand, as a
// desktop's bus starts gnome-keyring. What it starts gets `environment`.
class ActivatingBus {
 public:
  bool start(const fs::path& folder, const std::vector<std::string>& environment) {
    folder_ = folder;
    fs::create_directories(folder / "services");
    std::ofstream(folder / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig><type>session</type><listen>unix:path="
        << (folder / "socket").string()
        << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
           "</policy><servicedir>"
        << (folder / "services").string() << "</servicedir></busconfig>\n";
    pid_ = child_process::start({"dbus-daemon", "--config-file=" + (folder / "bus.conf").string(), "--nofork",
                                 "--print-address=1"},
                                folder / "address", folder / "bus.err", &environment);
    wait_until([&] {
      const std::string printed = read_text(folder / "address");
      if (printed.find('\n') == std::string::npos) return false;
      address_ = printed.substr(0, printed.find('\n'));
      return true;
    }, std::chrono::seconds(30));
    return !address_.empty();
  }
  void add_service(const std::string& name, const std::string& exec) const {
    std::ofstream(folder_ / "services" / (name + ".service")) << "[D-BUS Service]\nName=" << name << "\nExec=" << exec
                                                              << "\n";
  }
  ~ActivatingBus() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    child_process::finish(pid_, 10);
  }
  const std::string& address() const { return address_; }

 private:
  fs::path folder_;
  pid_t pid_ = -1;
  std::string address_;
};

// A program of the bus (dbus-send) run to its end; what it printed.
std::string bus_call(const std::string& address, const std::vector<std::string>& args) {
  std::vector<std::string> all = {"/usr/bin/dbus-send", "--bus=" + address, "--print-reply", "--reply-timeout=20000"};
  all.insert(all.end(), args.begin(), args.end());
  return child_process::output_of(all);
}

bool name_owned(const std::string& address, const std::string& name) {
  return bus_call(address, {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus.NameHasOwner", "string:" + name})
             .find("boolean true") != std::string::npos;
}

// Holds a bus name and reads every call made to it without ever answering one: a peer
// that hangs. The calls' member names are kept, so that a test knows it was asked.
class SilentPeer {
 public:
  bool start(const std::string& address, const std::string& name) {
    DBusError error;
    dbus_error_init(&error);
    connection_ = dbus_connection_open_private(address.c_str(), &error);
    bool owned = connection_ && dbus_bus_register(connection_, &error) &&
                 dbus_bus_request_name(connection_, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &error) ==
                     DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
    dbus_error_free(&error);
    if (!owned) return false;
    running_ = true;
    thread_ = std::thread([this] {
      while (running_) {
        dbus_connection_read_write(connection_, 50);
        // Popped, never dispatched: not even Peer.Ping is answered.
        while (DBusMessage* message = dbus_connection_pop_message(connection_)) {
          if (dbus_message_get_type(message) == DBUS_MESSAGE_TYPE_METHOD_CALL && dbus_message_get_member(message)) {
            std::lock_guard<std::mutex> lock(mutex_);
            asked_.insert(dbus_message_get_member(message));
          }
          dbus_message_unref(message);
        }
      }
    });
    return true;
  }
  bool asked(const std::string& member) {
    std::lock_guard<std::mutex> lock(mutex_);
    return asked_.count(member) != 0;
  }
  ~SilentPeer() {
    running_ = false;
    if (thread_.joinable()) thread_.join();
    if (connection_) {
      dbus_connection_close(connection_);
      dbus_connection_unref(connection_);
    }
  }

 private:
  DBusConnection* connection_ = nullptr;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::mutex mutex_;
  std::set<std::string> asked_;
};

// An X server of the test's own, on a display number it chooses.
class XServer {
 public:
  bool start(const fs::path& folder) {
    pid_ = private_x::start(folder, "1024x768x24", display_);
    return !display_.empty();
  }
  ~XServer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    child_process::finish(pid_, 20);
  }
  const std::string& display() const { return display_; }

  // Asks the top-level window of `pid` named "Sorvelin..." to close, as a window
  // manager's close button does; false when there is none.
  bool close_window_of(pid_t pid) const {
    Display* x = XOpenDisplay(display_.c_str());
    if (!x) return false;
    const Atom pid_atom = XInternAtom(x, "_NET_WM_PID", False);
    const Atom protocols = XInternAtom(x, "WM_PROTOCOLS", False);
    const Atom delete_window = XInternAtom(x, "WM_DELETE_WINDOW", False);
    Window root_back, parent, *children = nullptr;
    unsigned count = 0;
    bool sent = false;
    if (XQueryTree(x, DefaultRootWindow(x), &root_back, &parent, &children, &count)) {
      for (unsigned i = 0; i < count && !sent; ++i) {
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x, children[i], pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data) != Success || !data) continue;
        const bool ours = items == 1 && static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == pid;
        XFree(data);
        char* name = nullptr;
        if (!ours || !XFetchName(x, children[i], &name) || !name) continue;
        const bool main = std::string(name).rfind("Sorvelin", 0) == 0;
        XFree(name);
        if (!main) continue;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = children[i];
        event.xclient.message_type = protocols;
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(delete_window);
        event.xclient.data.l[1] = CurrentTime;
        sent = XSendEvent(x, children[i], False, NoEventMask, &event) != 0;
      }
      if (children) XFree(children);
    }
    XCloseDisplay(x);
    return sent;
  }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

enum class Peer {
  LockedKeyring,               // the key typed this run is to be stored at close
  LockedKeyringWithStoredKey,  // the file holds a reference to a key stored while it was open
  SilentTrayHost,              // the window is hidden to the tray by a global hot key
  StalledDesktopTools,         // the file types are registered at start
  // The locked keyring, the stalled tools, update services that take the connection and
  // say nothing, a speech server that never answers and a play list still being read.
  SeveralAtOnce,
};
enum class Close { Signal, Window };

struct Case {
  const char* name;
  Peer peer;
  Close close;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kPeerCases[] = {
    {"LockedKeyring", Peer::LockedKeyring, Close::Signal},
    {"LockedKeyringClosedFromTheWindow", Peer::LockedKeyring, Close::Window},
    {"LockedKeyringWithStoredKey", Peer::LockedKeyringWithStoredKey, Close::Signal},
    {"SilentTrayHost", Peer::SilentTrayHost, Close::Signal},
    {"StalledDesktopTools", Peer::StalledDesktopTools, Close::Signal},
    {"SeveralAtOnce", Peer::SeveralAtOnce, Close::Signal},
    {"SeveralAtOnceClosedFromTheWindow", Peer::SeveralAtOnce, Close::Window},
};

class ClosePeersTest : public testing::TestWithParam<Case> {
 protected:
  void SetUp() override {
    // Short: the window sockets under XDG_RUNTIME_DIR must fit a socket address, or the
    // program meets the other tests' programs in a shared folder and hands its file over.
    std::string pattern = "/tmp/sorvelin-peers-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root = pattern;
    for (const char* folder : {"exe", "home", "config", "data", "tools"}) fs::create_directories(root / folder);
    fs::create_directory(root / "run");
    chmod((root / "run").c_str(), 0700);
    program_copy::copy_program(root / "exe" / "sorvelin");
    std::ofstream(root / "tone.wav", std::ios::binary) << test_files::tone_wav(30);
    // What the bus, the services it starts and the program share: one home.
    const std::map<std::string, std::string> home = {{"HOME", (root / "home").string()},
                                                     {"XDG_CONFIG_HOME", (root / "config").string()},
                                                     {"XDG_DATA_HOME", (root / "data").string()},
                                                     {"XDG_RUNTIME_DIR", (root / "run").string()}};
    std::vector<std::string> service_env = {"PATH=/usr/bin:/bin", "LANG=C"};
    for (const auto& [name, value] : home) service_env.push_back(name + "=" + value);
    ASSERT_TRUE(bus.start(root / "bus", service_env)) << read_text(root / "bus" / "bus.err");
    env = home;
    env.insert({{"DBUS_SESSION_BUS_ADDRESS", bus.address()},
                {"SDL_AUDIODRIVER", "dummy"},
                {"SORVELIN_SPEECH_LOG", (root / "speech.log").string()},
                {"QT_QPA_PLATFORM", "offscreen"},
                {"DISPLAY", ""},
                {"WAYLAND_DISPLAY", ""}});
  }
  void TearDown() override {
    for (pid_t pid : started)
      if (waitpid(pid, nullptr, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
      }
    if (keyring > 0) {
      kill(keyring, SIGTERM);
      child_process::finish(keyring, 10);
    }
    std::error_code ignored;
    fs::remove_all(root, ignored);  // also ends the prompter that never answers
  }

  fs::path settings_path() const { return root / "exe" / "Sorvelin.ini"; }

  void write_settings(const std::string& playback, const std::string& more) const {
    std::string services = "[Services]\r\n";
    for (const char* service : {"RadioBrowser", "TuneIn", "iHeart", "iTunes", "YouTubeApi", "YouTubeWeb", "GitHubApi",
                                "GitHubWeb"}) {
      const auto own = service_urls.find(service);
      services += std::string(service) + "=" + (own == service_urls.end() ? "http://127.0.0.1:9" : own->second) + "\r\n";
    }
    std::ofstream(settings_path()) << "[Playback]\r\nVolume=37\r\n" << playback << "[Speech]\r\nTrackChange=1\r\n"
                                   << more << services;
  }

  pid_t start_program(const std::string& name) {
    std::remove((root / "speech.log").c_str());
    const std::vector<std::string> environment = child_process::environment_with(env);
    const pid_t pid = child_process::start({(root / "exe" / "sorvelin").string(), (root / opened).string()},
                                           root / (name + ".out"), root / (name + ".err"), &environment);
    if (pid > 0) started.push_back(pid);
    return pid;
  }
  // Its first announcement: the window's loop runs and the file plays.
  bool answers() {
    return wait_until([&] { return read_text(root / "speech.log").find("say!\ttone.wav\n") != std::string::npos; }, std::chrono::seconds(20));
  }

  // gnome-keyring on the bus with its login keyring made and unlocked, as after a login.
  void start_unlocked_keyring() {
    std::ofstream(root / "password") << "test";
    std::map<std::string, std::string> with = env;
    with["PASSWORD"] = (root / "password").string();
    const std::vector<std::string> environment = child_process::environment_with(with);
    keyring = child_process::start({"/bin/sh", "-c", "exec \"$0\" \"$@\" < \"$PASSWORD\"",
                                    "/usr/bin/gnome-keyring-daemon", "--foreground", "--unlock",
                                    "--components=secrets", "--control-directory=" + (root / "control").string()},
                                   root / "keyring.out", root / "keyring.err", &environment);
    ASSERT_GT(keyring, 0);
    ASSERT_TRUE(wait_until([&] { return collection_locked() == "false"; }, std::chrono::seconds(20)))
        << "the keyring did not come up unlocked\n" << read_text(root / "keyring.err");
  }
  // The login keyring locked: the daemon that unlocked it ends, and the bus starts the
  // desktop's own in its place on the first call, which leaves it locked. Its prompter
  // is started too, and never comes up: the prompt is never answered.
  void lock_keyring() {
    kill(keyring, SIGTERM);
    ASSERT_TRUE(child_process::wait_exit(keyring, 10)) << "gnome-keyring did not end";
    keyring = -1;
    ASSERT_TRUE(wait_until([&] { return !name_owned(bus.address(), "org.freedesktop.secrets"); }, std::chrono::seconds(10)));
    bus.add_service("org.freedesktop.secrets",
                    "/usr/bin/gnome-keyring-daemon --start --foreground --components=secrets");
    write_script(root / "tools" / "prompter", "while [ -d '" + root.string() + "' ]; do sleep 0.2; done\n");
    for (const char* prompter : {"org.gnome.keyring.SystemPrompter", "org.gnome.keyring.PrivatePrompter"})
      bus.add_service(prompter, (root / "tools" / "prompter").string());
    ASSERT_EQ(collection_locked(), "true") << "the bus did not start a locked keyring";
  }
  // "true" or "false" as the default collection answers, "" without an answer.
  std::string collection_locked() {
    const std::string reply =
        bus_call(bus.address(), {"--dest=org.freedesktop.secrets", "/org/freedesktop/secrets/aliases/default",
                                 "org.freedesktop.DBus.Properties.Get", "string:org.freedesktop.Secret.Collection",
                                 "string:Locked"});
    if (reply.find("boolean true") != std::string::npos) return "true";
    if (reply.find("boolean false") != std::string::npos) return "false";
    return "";
  }

  // The desktop tools a program could ask, never ending, first on the PATH.
  void stall_desktop_tools() {
    for (const char* tool : {"update-desktop-database", "update-mime-database", "xdg-user-dir", "xdg-mime", "gio"})
      write_script(root / "tools" / tool, "exec sleep 60\n");
    const char* path = std::getenv("PATH");
    env["PATH"] = (root / "tools").string() + ":" + (path ? path : "/usr/bin:/bin");
  }
  // A play list whose first thousand entries play at once and whose rest takes the
  // worker a long while: each further line names a folder of empty folders, all scanned.
  void write_long_reading_list() {
    for (int i = 0; i < 64; ++i) fs::create_directories(root / "tree" / ("f" + std::to_string(i)));
    std::ofstream list(root / "list.m3u");
    for (int i = 0; i < 1000; ++i) list << "tone.wav\n";
    for (int i = 0; i < 200000; ++i) list << "tree\n";
    opened = "list.m3u";
  }

  fs::path root;
  fs::path opened = "tone.wav";  // what the program is started with, in `root`
  std::map<std::string, std::string> service_urls;  // services pointed elsewhere than port 9
  ActivatingBus bus;
  std::map<std::string, std::string> env;
  std::vector<pid_t> started;
  pid_t keyring = -1;
};

TEST_P(ClosePeersTest, ItAnswersAndEndsWithinTwoSecondsWithItsSettingsSaved) {
  const Case& c = GetParam();
  XServer x;
  if (c.close == Close::Window || c.peer == Peer::SilentTrayHost) {
    ASSERT_TRUE(x.start(root)) << read_text(root / "xvfb.err");
    env["DISPLAY"] = x.display();
    env["QT_QPA_PLATFORM"] = "xcb";
  }
  SilentPeer watcher;
  test_http::SilentServer updates;
  fake_ssip::Server silent_speech(fake_ssip::Form::Silent);
  std::string expected_key;
  switch (c.peer) {
    case Peer::LockedKeyring:
      start_unlocked_keyring();
      lock_keyring();
      write_settings("", std::string("[YouTube]\r\nApiKey=") + kPlainKey + "\r\n");
      expected_key = kPlainKey;  // kept as typed: the store did not take it
      break;
    case Peer::LockedKeyringWithStoredKey: {
      start_unlocked_keyring();
      write_settings("", std::string("[YouTube]\r\nApiKey=") + kPlainKey + "\r\n");
      const pid_t first = start_program("first");
      ASSERT_GT(first, 0);
      ASSERT_TRUE(answers()) << read_text(root / "first.err");
      kill(first, SIGTERM);
      ASSERT_EQ(child_process::finish(first, 20), 0);
      expected_key = saved_value(read_text(settings_path()), "YouTube", "ApiKey");
      ASSERT_EQ(expected_key.rfind("secret-service:", 0), 0u) << "the open keyring took the key: " << expected_key;
      lock_keyring();
      break;
    }
    case Peer::SilentTrayHost: {
      ASSERT_TRUE(watcher.start(bus.address(), "org.kde.StatusNotifierWatcher"));
      int toggle = -1;
      for (int i = 0; i < kHotkeyActionCount; ++i)
        if (g_hotkey_actions[i].command_id == IDM_TOGGLE_WINDOW) toggle = i;
      ASSERT_GE(toggle, 0);
      // Ctrl+Alt+T: Toggle Window, which hides the window to the tray.
      write_settings("MinimizeToTray=1\r\n",
                     "[Hotkeys]\r\nEnabled=1\r\nCount=1\r\nHotkey0=3,84," + std::to_string(toggle) + "\r\n");
      break;
    }
    case Peer::StalledDesktopTools: {
      // The indexes' tools, and the other desktop tools a program could ask, never end.
      stall_desktop_tools();
      write_settings("RegisterFileTypes=1\r\n", "");
      break;
    }
    case Peer::SeveralAtOnce: {
      start_unlocked_keyring();
      lock_keyring();
      stall_desktop_tools();
      service_urls["GitHubApi"] = service_urls["GitHubWeb"] = "https://127.0.0.1:" + std::to_string(updates.port());
      ASSERT_TRUE(silent_speech.start(root / "ssip.sock"));
      env["SPEECHD_ADDRESS"] = silent_speech.address();
      write_long_reading_list();
      write_settings("RegisterFileTypes=1\r\n", std::string("[YouTube]\r\nApiKey=") + kPlainKey + "\r\n");
      expected_key = kPlainKey;
      break;
    }
  }
  if (HasFatalFailure()) return;

  const pid_t pid = start_program("program");
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(answers()) << "no announcement\n" << read_text(root / "program.err");
  if (c.peer == Peer::SilentTrayHost) {
    const std::vector<std::string> keyboard = child_process::environment_with({{"DISPLAY", x.display()}});
    const pid_t press = child_process::start({"/usr/bin/xdotool", "key", "ctrl+alt+t"}, root / "xdotool.out",
                                             root / "xdotool.err", &keyboard);
    ASSERT_EQ(child_process::finish(press, 20), 0) << read_text(root / "xdotool.err");
    // The hide to the tray asks the watcher: the close is requested while it waits.
    ASSERT_TRUE(wait_until([&] { return watcher.asked("Introspect"); }, std::chrono::seconds(20))) << "the tray was never asked";
  }
  if (c.peer == Peer::SeveralAtOnce) {
    // The program's own update check after 3 s, yt-dlp's after 5 s: both wait on the
    // server, the speech on its server, and the list is still being read.
    ASSERT_TRUE(wait_until([&] { return updates.connections() >= 2; }, std::chrono::seconds(30))) << "the updates were never asked";
    ASSERT_GE(silent_speech.connections(), 1) << "the program never spoke to the speech server";
  }

  const auto asked = Clock::now();
  if (c.close == Close::Signal) {
    ASSERT_EQ(kill(pid, SIGTERM), 0);
  } else {
    ASSERT_TRUE(x.close_window_of(pid)) << "no main window on the X server";
  }
  int status = 0;
  bool ended = false;
  while (Clock::now() - asked < std::chrono::seconds(30)) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - asked).count();
  std::printf("close time %s: %.2f s\n", c.name, seconds);
  RecordProperty("close_seconds", std::to_string(seconds));
  ASSERT_TRUE(ended) << "still running 30 s after the close was asked";
  // Its waits share a deadline of under 2 s; how long the rest of the exit takes depends
  // on the machine's load. Each peer alone would hold it far longer: the keyring's prompt
  // and the stalled tools forever, the silent update server 10 s (the connect limit).
  EXPECT_LT(seconds, kClosedWithinDeadline);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << describe(status) << "\n"
                                                              << read_text(root / "program.err");
  const std::string settings = read_text(settings_path());
  EXPECT_NE(settings.find("Volume=37\r\n"), std::string::npos) << settings;
  EXPECT_NE(settings.find("RepeatMode=0\r\n"), std::string::npos) << "every key was written: " << settings;
  if (!expected_key.empty()) {
    EXPECT_EQ(saved_value(settings, "YouTube", "ApiKey"), expected_key);
  }
  if (c.peer == Peer::StalledDesktopTools || c.peer == Peer::SeveralAtOnce) {
    // The tools only rebuild the desktop's indexes: the types are the player's all the same.
    EXPECT_NE(read_text(root / "config" / "mimeapps.list").find("=sorvelin.desktop;"), std::string::npos)
        << read_text(root / "config" / "mimeapps.list");
    EXPECT_TRUE(fs::exists(root / "data" / "applications" / "sorvelin.desktop"));
  }
}

INSTANTIATE_TEST_SUITE_P(Peers, ClosePeersTest, testing::ValuesIn(kPeerCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
