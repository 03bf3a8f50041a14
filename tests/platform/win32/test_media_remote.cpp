// The media controls' back end on a session bus of the test's own, called by dbus-send
// from another thread while this one runs the loop: each method posts its command, the
// properties answer what was last told, a taken name gives way to one with the process
// id, and without a bus nothing starts.
#include "../../support/child_process.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_media_remote.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"

#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QString>

#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Every command id the test window receives through WM_COMMAND, in order of arrival; SetUp and
// each method case clear it, so a test sees only the commands its own calls caused.
std::vector<UINT> g_remote_commands;

// Target of the commands the back end posts: keeps the low word of wParam, the command id, and
// hands every other message to DefWindowProcW. A PlayPause call, for example, should leave 201
// here.
LRESULT CALLBACK recording_proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_COMMAND) {
    g_remote_commands.push_back(LOWORD(wp));
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

using child_process::output_of;

// Reads the whole file as bytes; a file not yet written gives an empty string, so polls before
// dbus-monitor has printed anything simply find nothing.
std::string test_read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs the request on another thread and the loop here till it is answered: the back
// end answers on this thread.
std::string answered(const std::vector<std::string>& args) {
  // output_of blocks until dbus-send exits, so it runs on its own thread; std::launch::async makes
  // it start now rather than on get().
  auto reply = std::async(std::launch::async, [args] { return output_of(args); });
  // wait_for with zero time only polls, so pump_until keeps running this thread's loop, where the
  // back end answers; get() then returns the printed reply.
  win32_test::pump_until([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 30000);
  return reply.get();
}

// Each test gets a private session bus under a fresh temporary folder and a one-pixel window of a
// recording class, which is where the back end posts its commands.
class MediaRemoteLayerTest : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array; root takes
    // the folder it made.
    char pattern[] = "/tmp/sorvelin-bus-XXXXXX";
    root = mkdtemp(pattern);
    // Read once per process by the bus library: one test per process, as ctest runs them.
    ASSERT_TRUE(bus->start(root));
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = recording_proc;
    wc.lpszClassName = L"MediaRemoteTarget";
    // The return is not checked: CreateWindowExW below finds the class by name either way.
    RegisterClassExW(&wc);
    window = CreateWindowExW(0, L"MediaRemoteTarget", L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    g_remote_commands.clear();
  }
  // Order matters: the back end stops while the bus still runs, then its window goes, then the
  // bus, and only then the folder holding the bus's socket.
  void TearDown() override {
    win32::media_remote_stop();
    DestroyWindow(window);
    bus.reset();  // its socket goes with it, before the folder
    fs::remove_all(root);
  }
  // The ids only need to differ from each other, so each test can tell which MPRIS method posted
  // which WM_COMMAND; the last test shows start returns false with no bus.
  bool start() {
    win32::MediaRemoteCommands commands;
    commands.play_pause = 201, commands.play = 212, commands.pause = 213;
    commands.stop = 202, commands.previous = 203, commands.next = 204;
    return win32::media_remote_start(window, L"layertest", L"Layer Test", L"layertest", commands);
  }
  // A dbus-send command line to the fixed MPRIS object path; --print-reply makes dbus-send wait
  // for the answer and print it, which the property checks search as text.
  static std::vector<std::string> call(const std::string& destination, const std::string& method,
                                       const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"dbus-send", "--session", "--print-reply", "--dest=" + destination,
                                 "/org/mpris/MediaPlayer2", method};
    all.insert(all.end(), args.begin(), args.end());
    return all;
  }

  fs::path root;
  // Held in an optional built in place so TearDown can end the bus with reset() at a chosen point.
  std::optional<child_process::PrivateBus> bus{std::in_place};
  HWND window = nullptr;
};

TEST_F(MediaRemoteLayerTest, MethodsPostTheirCommandsAndPropertiesAnswerWhatWasTold) {
  ASSERT_TRUE(start());
  const std::string name = "org.mpris.MediaPlayer2.layertest";
  EXPECT_EQ(win32::media_remote_bus_name(), win32::utf8_to_wstring(name));
  struct Case {
    const char* method;
    UINT command;
  };
  // Each Player method with the id it must post, matching the ones start() passed in.
  const Case cases[] = {{"PlayPause", 201}, {"Play", 212}, {"Pause", 213},
                        {"Stop", 202},      {"Previous", 203}, {"Next", 204}};
  for (const Case& c : cases) {
    // Cleared per case so the equality below proves the call posted exactly one command.
    g_remote_commands.clear();
    answered(call(name, std::string("org.mpris.MediaPlayer2.Player.") + c.method));
    // The command is posted, not sent, so the loop must run until the window has taken it.
    ASSERT_TRUE(win32_test::pump_until([] { return !g_remote_commands.empty(); })) << c.method;
    EXPECT_EQ(g_remote_commands, std::vector<UINT>{c.command}) << c.method;
  }

  // Reads one property through org.freedesktop.DBus.Properties.Get and returns dbus-send's printed
  // reply.
  const auto property = [&](const char* interface, const char* property) {
    return answered(call(name, "org.freedesktop.DBus.Properties.Get", {std::string("string:") + interface,
                                                                       std::string("string:") + property}));
  };
  // Before any update the status reads Stopped.
  EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "PlaybackStatus").find("\"Stopped\""), std::string::npos);
  win32::MediaNowPlaying now;
  now.playback = win32::MediaPlayback::paused;
  now.item = 7;
  now.title = L"Été";
  now.artist = L"Band";
  // Times are in microseconds: 61'500'000 is 61.5 s and appears in Metadata as int64 61500000.
  now.length_us = 61'500'000;
  now.position_us = 2'000'000;
  win32::media_remote_update(now);
  EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "PlaybackStatus").find("\"Paused\""), std::string::npos);
  const std::string metadata = property("org.mpris.MediaPlayer2.Player", "Metadata");
  // The track id is built from the name given to start and the item number, so item 7 gives
  // /layertest/item/7; the title checks that non-ASCII text comes through as UTF-8.
  for (const char* part : {"object path \"/layertest/item/7\"", "string \"Été\"", "string \"Band\"", "int64 61500000"})
    EXPECT_NE(metadata.find(part), std::string::npos) << part << "\n" << metadata;
  EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "Position").find("int64 2000000"), std::string::npos);
  EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "CanGoNext").find("boolean true"), std::string::npos);
  EXPECT_NE(property("org.mpris.MediaPlayer2.Player", "CanSeek").find("boolean false"), std::string::npos);
  EXPECT_NE(property("org.mpris.MediaPlayer2", "DesktopEntry").find("\"layertest\""), std::string::npos);
  // Nothing loaded: no metadata at all.
  win32::media_remote_update(win32::MediaNowPlaying{});
  EXPECT_EQ(property("org.mpris.MediaPlayer2.Player", "Metadata").find("mpris:trackid"), std::string::npos);

  // After stopping, the name is given up: the accessor reads empty and the bus itself reports no
  // owner.
  win32::media_remote_stop();
  EXPECT_EQ(win32::media_remote_bus_name(), L"");
  EXPECT_NE(answered({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                      "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name})
                .find("boolean false"),
            std::string::npos);
}

TEST_F(MediaRemoteLayerTest, ATakenNameGivesWayToOneWithTheProcessId) {
  // Another connection to the bus, as another instance would be, holds the plain name.
  const QString other = QStringLiteral("media-remote-test-other");
  // A second, separately named connection gets its own unique name on the bus, so the plain MPRIS
  // name is owned by someone other than the back end when it starts.
  QDBusConnection holder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, other);
  ASSERT_TRUE(holder.registerService(QStringLiteral("org.mpris.MediaPlayer2.layertest")));
  ASSERT_TRUE(start());
  // The fallback appends ".instance" and the process id: pid 4242 would give
  // org.mpris.MediaPlayer2.layertest.instance4242.
  const std::string name = "org.mpris.MediaPlayer2.layertest.instance" + std::to_string(getpid());
  EXPECT_EQ(win32::media_remote_bus_name(), win32::utf8_to_wstring(name));
  answered(call(name, "org.mpris.MediaPlayer2.Player.Next"));
  // Commands still arrive when called on the fallback name.
  EXPECT_TRUE(win32_test::pump_until([] { return g_remote_commands == std::vector<UINT>{204}; }));
  win32::media_remote_stop();
  // Closing the other connection releases the name it held.
  QDBusConnection::disconnectFromBus(other);
}

// Each change of what plays is signalled at once with the properties it changed, and
// only those; what changes nothing is not signalled.
TEST_F(MediaRemoteLayerTest, EachChangeIsSignalledWithWhatItChanged) {
  ASSERT_TRUE(start());
  // The monitor's output goes into the test's folder, so TearDown removes it with the bus.
  const fs::path heard = root / "monitor.out";
  const pid_t monitor = child_process::start(
      {"dbus-monitor", "--session", "type='signal',interface='org.freedesktop.DBus.Properties'",
       "type='signal',member='NameAcquired'"},
      heard);
  ASSERT_GT(monitor, 0);
  // NameAcquired appears once the monitor is on the bus, so no update below can be sent before it
  // listens.
  ASSERT_TRUE(child_process::wait_until([&] { return test_read(heard).find("NameAcquired") != std::string::npos; }, std::chrono::seconds(30)));
  // Splits the monitor's text at each "member=PropertiesChanged", one chunk per signal: marks at
  // 100 and 400 give the ranges from 100 to 400 and from 400 to the end.
  const auto signals_in = [](const std::string& text) {
    std::vector<std::string> parts;
    for (size_t at = text.find("member=PropertiesChanged"); at != std::string::npos;) {
      const size_t next = text.find("member=PropertiesChanged", at + 1);
      parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
      at = next;
    }
    return parts;
  };
  // now is shared by all cases, and each change adds to the ones before it.
  win32::MediaNowPlaying now;
  now.playback = win32::MediaPlayback::playing;
  now.item = 1;
  now.title = L"First";
  const struct {
    const char* what;
    std::function<void()> change;
    // Whether this case's signal must name Metadata and whether it must name PlaybackStatus;
    // neither means no signal at all.
    bool metadata, playback;
  } cases[] = {
      {"something starts", [] {}, true, true},
      {"the title alone", [&] { now.title = L"Second"; }, true, false},
      {"the artist alone", [&] { now.artist = L"Band"; }, true, false},
      {"a pause", [&] { now.playback = win32::MediaPlayback::paused; }, false, true},
      {"nothing", [] {}, false, false},
  };
  // Signals counted so far; each case must add exactly one, or none when nothing changed.
  size_t seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.change();
    win32::media_remote_update(now);
    const bool expected = c.metadata || c.playback;
    std::vector<std::string> got;
    // When no signal is expected the wait can only end by timing out, so it is cut to one second.
    child_process::wait_until([&] { return (got = signals_in(test_read(heard))).size() > seen; }, std::chrono::seconds(expected ? 10 : 1));
    // An exact count catches a missing signal and an extra one alike.
    ASSERT_EQ(got.size(), seen + (expected ? 1 : 0));
    if (!expected) continue;
    const std::string& signal = got.back();
    EXPECT_EQ(signal.find("\"Metadata\"") != std::string::npos, c.metadata) << signal;
    EXPECT_EQ(signal.find("\"PlaybackStatus\"") != std::string::npos, c.playback) << signal;
    if (c.metadata) {
      // A metadata change carries the new title itself, not just the property's name.
      EXPECT_NE(signal.find(win32::wstring_to_utf8(now.title)), std::string::npos) << signal;
    }
    seen = got.size();
  }
  // The monitor is ended and reaped so it does not outlive the test.
  kill(monitor, SIGTERM);
  child_process::wait_exit(monitor, 10);
}

TEST_F(MediaRemoteLayerTest, WithoutABusNothingStarts) {
  // Points the session address at a socket path in the folder that nothing created; the last
  // argument overwrites the private bus's address.
  setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (root / "none").string()).c_str(), 1);
  EXPECT_FALSE(start());
  EXPECT_EQ(win32::media_remote_bus_name(), L"");
  win32::media_remote_update(win32::MediaNowPlaying{});  // harmless
}

}  // namespace
