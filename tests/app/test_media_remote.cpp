// The desktop's media controls reach the real program over a session bus of the test's
// own: playerctl and dbus-send play, pause, stop and skip, and read the state, title,
// artist and length of what plays, which the program also signals as it changes.
#include "../support/child_process.h"
#include "support/program_copy.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using child_process::output_of;
using child_process::wait_until;

const std::string kBusName = "org.mpris.MediaPlayer2.sorvelin";

class MediaRemoteTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/sorvelin-remote-XXXXXX";
    root = mkdtemp(pattern);
    fs::create_directories(root / "exe");
    program_copy::copy_program(root / "exe" / "sorvelin");
    setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_TRUE(bus->start(root));
  }
  void TearDown() override {
    for (pid_t pid : {program, follower})
      if (pid > 0) child_process::finish(pid, 0);
    bus.reset();  // its socket goes with it, before the folder
    fs::remove_all(root);
  }
  // Sixty seconds of a tone with these tags.
  fs::path tagged_mp3(const std::string& name, const std::string& title, const std::string& artist) {
    const fs::path path = root / name;
    output_of({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "sine=f=440:d=60", "-metadata",
               "title=" + title, "-metadata", "artist=" + artist, path.string()});
    return path;
  }
  static std::string player(const std::vector<std::string>& args) {
    std::vector<std::string> all{"playerctl", "--player=sorvelin"};
    all.insert(all.end(), args.begin(), args.end());
    return output_of(all);
  }
  static std::string bus_call(const std::string& method, const std::vector<std::string>& args = {}) {
    std::vector<std::string> all{"dbus-send", "--session", "--print-reply", "--dest=" + kBusName,
                                 "/org/mpris/MediaPlayer2", method};
    all.insert(all.end(), args.begin(), args.end());
    return output_of(all);
  }
  static std::string player_property(const std::string& name) {
    return bus_call("org.freedesktop.DBus.Properties.Get",
                    {"string:org.mpris.MediaPlayer2.Player", "string:" + name});
  }

  fs::path root;
  std::optional<child_process::PrivateBus> bus{std::in_place};
  pid_t program = -1;
  pid_t follower = -1;
};

TEST_F(MediaRemoteTest, ControlsPlayPauseStopAndSkipAndReadWhatPlays) {
  const fs::path one = tagged_mp3("one.mp3", "Song One", "Band A");
  const fs::path two = tagged_mp3("two.mp3", "Song Two", "Band B");
  program = child_process::start({(root / "exe" / "sorvelin").string(), one.string(), two.string()},
                                 root / "program.out");
  ASSERT_TRUE(wait_until([] { return player({"status"}) == "Playing"; }, std::chrono::seconds(60))) << player({"status"});
  EXPECT_NE(output_of({"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                       "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + kBusName})
                .find("boolean true"),
            std::string::npos);
  // Each change of state is signalled: this follower prints the state as it hears it.
  follower = child_process::start({"playerctl", "--player=sorvelin", "--follow", "status"}, root / "follow.txt");
  ASSERT_TRUE(wait_until([&] { return output_of({"cat", (root / "follow.txt").string()}) == "Playing"; }, std::chrono::seconds(30)));

  struct Step {
    std::vector<std::string> request;  // playerctl's words, or a method of the player for dbus-send
    const char* status;
    const char* title;
    const char* artist;
  };
  const std::string player_method = "org.mpris.MediaPlayer2.Player.";
  const Step steps[] = {
      {{"pause"}, "Paused", "Song One", "Band A"},
      {{"play"}, "Playing", "Song One", "Band A"},
      {{"play-pause"}, "Paused", "Song One", "Band A"},
      {{player_method + "PlayPause"}, "Playing", "Song One", "Band A"},
      {{"next"}, "Playing", "Song Two", "Band B"},
      {{player_method + "Pause"}, "Paused", "Song Two", "Band B"},
      {{player_method + "Play"}, "Playing", "Song Two", "Band B"},
      {{player_method + "Previous"}, "Playing", "Song One", "Band A"},
      {{player_method + "Next"}, "Playing", "Song Two", "Band B"},
      {{"stop"}, "Stopped", "Song Two", "Band B"},
  };
  std::vector<std::string> heard{"Playing"};
  for (const Step& step : steps) {
    const std::string& request = step.request.front();
    if (request.rfind(player_method, 0) == 0)
      bus_call(request);
    else
      player(step.request);
    const bool reached = wait_until(
        [&] { return player({"status"}) == step.status && player({"metadata", "title"}) == step.title; }, std::chrono::seconds(30));
    EXPECT_TRUE(reached) << request << ": " << player({"status"}) << ", " << player({"metadata", "title"});
    EXPECT_EQ(player({"metadata", "artist"}), step.artist) << request;
    if (heard.back() != step.status) heard.push_back(step.status);
  }

  // The length in microseconds; the rest as the standard's names say.
  const long long length = std::atoll(player({"metadata", "mpris:length"}).c_str());
  EXPECT_GT(length, 59'000'000);
  EXPECT_LT(length, 61'000'000);
  EXPECT_NE(player_property("PlaybackStatus").find("string \"Stopped\""), std::string::npos);
  for (const char* property : {"CanGoNext", "CanGoPrevious", "CanPlay", "CanPause", "CanControl"})
    EXPECT_NE(player_property(property).find("boolean true"), std::string::npos) << property;
  EXPECT_NE(bus_call("org.freedesktop.DBus.Properties.Get", {"string:org.mpris.MediaPlayer2", "string:Identity"})
                .find("string \"Sorvelin\""),
            std::string::npos);

  // The follower heard every change, in order.
  std::istringstream lines(output_of({"cat", (root / "follow.txt").string()}));
  size_t matched = 0;
  for (std::string line; std::getline(lines, line);)
    if (matched < heard.size() && line == heard[matched]) ++matched;
  EXPECT_EQ(matched, heard.size()) << output_of({"cat", (root / "follow.txt").string()});

  kill(program, SIGTERM);
  EXPECT_EQ(child_process::finish(program, 60), 0);
  program = -1;
}

}  // namespace
