// The Video menu's commands on a playing video, each as it is said: audio tracks,
// subtitles (cycled, from a file, off), the aspect ratio, screenshots; and nothing at
// all while no video plays.
#include "video_fixture.h"

#include "ids/command_ids.h"
#include "playback/video_commands.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using video_test::VideoWindowTest;

// Builds the speech log text one announcement leaves, a stop and then say! with the text after a
// tab, so line("Subtitles off") is "stop\nsay!\tSubtitles off\n".
std::string line(const std::string& text) { return "stop\nsay!\t" + text + "\n"; }

class VideoCommandsTest : public VideoWindowTest {
 protected:
  struct Step {
    int command;
    const char* spoken;  // null: nothing
  };
  // Runs the steps in order and reads said() after each, so every expectation sees only that
  // command's speech; a null spoken expects an empty log, and the message names the command and
  // the step's index.
  void run(const Step* begin, const Step* end) {
    for (const Step* step = begin; step != end; ++step) {
      command(step->command);
      EXPECT_EQ(said(), step->spoken ? line(step->spoken) : "") << "command " << step->command << ", step "
                                                                << step - begin;
    }
  }
};

TEST_F(VideoCommandsTest, AudioTracksAndSubtitlesAreCycledAndSaidByTheirTitles) {
  play_video({clip});
  command(IDM_PLAY_PAUSE);
  // The audio cycle goes Second, then no track, then back to First; subtitles alternate between
  // the one embedded track and off, and Subtitles off says so again when they are already off.
  const Step steps[] = {
      {IDM_CYCLE_AUDIO_TRACK, "Audio: Second"},
      {IDM_CYCLE_AUDIO_TRACK, nullptr},  // no audio track: nothing to say
      {IDM_CYCLE_AUDIO_TRACK, "Audio: First"},
      {IDM_CYCLE_SUBTITLES, "Subtitle: Words"},
      {IDM_CYCLE_SUBTITLES, "Subtitles off"},
      {IDM_CYCLE_SUBTITLES, "Subtitle: Words"},
      {IDM_SUBTITLES_OFF, "Subtitles off"},
      {IDM_SUBTITLES_OFF, "Subtitles off"},
  };
  run(std::begin(steps), std::end(steps));
}

TEST_F(VideoCommandsTest, TracksWithoutTitlesAreSaidByTheirLanguageOrNotAtAll) {
  // A clip with no subtitles and untitled tracks, its second audio track tagged fre.
  test_video::Clip kind;
  kind.subtitles = false;
  kind.track_titles = false;
  kind.second_language = "fre";
  play_video({clip_of("plain.mkv", kind)});
  command(IDM_PLAY_PAUSE);  // paused: it does not end while the commands run
  // The second track has only its language, so that code is said; neither the step to no track nor
  // the step back to the untitled first track says anything, and with no subtitle track the cycle
  // lands on off.
  const Step steps[] = {{IDM_CYCLE_AUDIO_TRACK, "Audio: fre"},
                        {IDM_CYCLE_AUDIO_TRACK, nullptr},
                        {IDM_CYCLE_AUDIO_TRACK, nullptr},
                        {IDM_CYCLE_SUBTITLES, "Subtitles off"}};
  run(std::begin(steps), std::end(steps));
}

TEST_F(VideoCommandsTest, SubtitleFilesAreLoadedOrRefusedLeavingTheCurrentOnes) {
  play_video({clip});
  command(IDM_PLAY_PAUSE);
  // Turns on the embedded subtitle, Words, and clears its announcement, so every case starts from
  // that track.
  command(IDM_CYCLE_SUBTITLES);
  said();
  const std::filesystem::path good = root / "extra.srt", bad = root / "bad.srt";
  std::ofstream(good) << "1\n00:00:00,000 --> 00:00:05,000\nMore words\n\n";
  // Control bytes with embedded nulls; sizeof - 1 drops only the terminator, so the written file
  // keeps every byte.
  const char garbage[] = "\0\1\2 not subtitles at all \3";
  std::ofstream(bad, std::ios::binary) << std::string(garbage, sizeof garbage - 1);
  struct Case {
    std::filesystem::path file;
    const char* spoken;
    const char* current;  // the subtitle track shown afterwards
  } const cases[] = {
      {bad, "Failed to load subtitle", "Words"},
      {good, "Subtitle loaded", "extra.srt"},
      {bad, "Failed to load subtitle", "extra.srt"},
  };
  // Order matters: the bad file first leaves Words current, the good one becomes current under its
  // file name, and the bad one after it leaves extra.srt.
  for (const Case& c : cases) {
    win32_test::answer_next_file_dialog({c.file.wstring()});
    command(IDM_LOAD_SUBTITLE_FILE);
    EXPECT_EQ(said(), line(c.spoken)) << c.file;
    EXPECT_EQ(player_property("current-tracks/sub/title"), c.current) << c.file;
  }
  win32_test::answer_next_file_dialog({});  // cancelled: nothing happens
  command(IDM_LOAD_SUBTITLE_FILE);
  EXPECT_EQ(said(), "");
}

TEST_F(VideoCommandsTest, TheAspectRatioGoesRoundAndReachesThePlayer) {
  play_video({clip});
  command(IDM_PLAY_PAUSE);
  struct Case {
    const char* spoken;
    double ratio;  // what the player then holds; -1 for the video's own
  } const cases[] = {{"Aspect: 4:3", 4.0 / 3}, {"Aspect: 16:9", 16.0 / 9}, {"Aspect: 16:10", 1.6},
                     {"Aspect: 2.35:1", 2.35}, {"Aspect: Auto", -1},       {"Aspect: 4:3", 4.0 / 3}};
  // Each press moves one step, 4:3, 16:9, 16:10 (1.6), 2.35:1, Auto (held by the player as -1),
  // then 4:3 again; the ratio is read back as text and parsed, hence the 1e-5 margin.
  for (const Case& c : cases) {
    command(IDM_CYCLE_ASPECT_RATIO);
    EXPECT_EQ(said(), line(c.spoken));
    EXPECT_NEAR(std::atof(player_property("video-aspect-override").c_str()), c.ratio, 1e-5) << c.spoken;
  }
  // The choice holds for the next video too.
  play_video({clip});
  // The last choice above was 4:3, so the first press on the new video says 16:9.
  command(IDM_CYCLE_ASPECT_RATIO);
  EXPECT_EQ(said(), line("Aspect: 16:9"));
}

TEST_F(VideoCommandsTest, AScreenshotIsSavedOrSaidToHaveFailed) {
  test_video::Clip kind;
  kind.picture = false;
  const std::wstring sound_only = clip_of("sound.mkv", kind);
  // The player saves into the working folder.
  const std::filesystem::path shots = root / "shots";
  std::filesystem::create_directory(shots);
  const std::filesystem::path before = std::filesystem::current_path();
  // The working folder becomes the empty shots folder, so is_empty tells whether a file was
  // written; it is put back at the end.
  std::filesystem::current_path(shots);
  struct Case {
    std::wstring entry;
    const char* spoken;
    bool saved;
  } const cases[] = {{sound_only, "Screenshot failed", false}, {clip, "Screenshot saved", true}};
  // The sound-only clip comes first, so its failure is checked while the folder is still empty.
  for (const Case& c : cases) {
    play_video({c.entry});
    command(IDM_PLAY_PAUSE);
    said();
    command(IDM_SCREENSHOT);
    EXPECT_EQ(said(), line(c.spoken));
    EXPECT_EQ(!std::filesystem::is_empty(shots), c.saved);
  }
  std::filesystem::current_path(before);
}

TEST_F(VideoCommandsTest, ScreenshotFailureIsSaidInFrench) {
  set_language("fr");
  test_video::Clip kind;
  kind.picture = false;
  play_video({clip_of("sound.mkv", kind)});
  command(IDM_PLAY_PAUSE);
  said();
  command(IDM_SCREENSHOT);
  EXPECT_EQ(said(), line("\xc3\x89" "chec de la capture d'\xc3\xa9" "cran"));
}

TEST_F(VideoCommandsTest, VideoCommandsDoNothingWhileNoVideoPlays) {
  play({tone});
  // Only a tone plays; a file dialog answer is queued before each command, and the checks after
  // the loop show no dialog opened, full screen stayed off and the aspect index stayed 0.
  for (int id : {IDM_FULLSCREEN, IDM_CYCLE_SUBTITLES, IDM_LOAD_SUBTITLE_FILE, IDM_SUBTITLES_OFF,
                 IDM_CYCLE_AUDIO_TRACK, IDM_CYCLE_ASPECT_RATIO, IDM_SCREENSHOT}) {
    win32_test::answer_next_file_dialog({clip});
    command(id);
    EXPECT_EQ(said(), "") << id;
  }
  EXPECT_FALSE(g_fullscreen);
  EXPECT_TRUE(win32_test::file_dialogs().empty());
  EXPECT_EQ(g_aspect_index, 0);
}

}  // namespace
