// Recording through the real main window: the R key, files read back with the audio
// library and compared with what was played, the names the template gives, the
// encoder that is missing, the stream that goes away and the window that closes.
#include "main_window_fixture.h"
#include "recorded_audio.h"

#include "app/status_bar.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bass.h"
#include "playback/play_entry.h"
#include "playback/recording.h"
#include "playback/transport.h"

#include "../playback/live_server.h"
#include "../support/full_disk.h"
#include "../support/media_files.h"
#include "../support/small_file_system.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using main_window_test::MainWindowTest;
using namespace recorded_audio;

// 5 March 2024, 14:07:09.
std::tm fixed_time() {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 14;
  t.tm_min = 7;
  t.tm_sec = 9;
  t.tm_wday = 2;
  t.tm_yday = 64;
  return t;
}

// The little-endian 32-bit number at `at`.
uint32_t le32(const std::string& bytes, size_t at) {
  return uint32_t(static_cast<unsigned char>(bytes[at])) | uint32_t(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         uint32_t(static_cast<unsigned char>(bytes[at + 2])) << 16 | uint32_t(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

int times_in(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

class RecordingTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    folder = root / "recordings";
    g_recording_path = folder.wstring();
    g_recording_format = 0;
    g_recording_template = L"%Y-%m-%d_%H-%M-%S";
    set_recording_clock(fixed_time);
    win32_test::clear_message_boxes();
  }
  void TearDown() override {
    set_recording_clock(nullptr);
    for (const char* name : {"mp3", "ogg", "flac"}) audiolib_set_encoder_missing(name, false);
    if (g_muted) toggle_mute();
    MainWindowTest::TearDown();
  }
  void press(int key) {
    win32_test::press_key(key, win32_test::NONE, main);
    win32_test::pump(0, main, accelerators);
  }
  std::wstring tone(const std::string& name, double seconds) {
    const fs::path path = root / name;
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(seconds);
    return path.wstring();
  }
  void load(std::vector<std::wstring> entries, bool play) {
    g_playlist = std::move(entries);
    play_index(0, play);
    ASSERT_NE(g_output_stream, 0u);
  }
  double played_seconds() const {
    return BASS_ChannelBytes2Seconds(g_output_stream, BASS_ChannelGetPosition(g_output_stream, BASS_POS_BYTE));
  }
  // Waits until the played stream has moved on by `seconds`.
  bool plays_on(double seconds) {
    const double from = played_seconds();
    return win32_test::pump_until([&] { return played_seconds() > from + seconds; });
  }
  bool stopped() const { return BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_STOPPED; }
  std::wstring state_part() const { return win32_test::status_bar_text(g_status_bar, 2); }
  fs::path folder;
};

// The names the template gives at a fixed time, for each format's extension.
TEST_F(RecordingTest, TheTemplateAndFormatMakeTheFileName) {
  const struct {
    const wchar_t* file_template;
    int format;
    const wchar_t* name;
  } cases[] = {
      {L"{year}-{mois}-{day}_{heure}h{min}", 0, L"2024-03-05_14h07.wav"},
      {L"{année}.{annee}.{jour}.{month}.{hour}", 1, L"2024.2024.05.03.14.mp3"},
      {L"{minute}m{seconde}s{second}{sec}", 2, L"07m09s0909.ogg"},
      {L"{year}{year} {min}{min}", 3, L"20242024 0707.flac"},
      {L"%Y-%m-%d_%H-%M-%S", 7, L"2024-03-05_14-07-09.wav"},
      {L"{Year} {min", 0, L"{Year} {min.wav"},  // case and braces must match exactly
      // A template that names a folder, or gives nothing, stays a name in the folder,
      // never a hidden one, and on one line.
      {L"../{year}/{month}", 0, L"-2024-03.wav"},
      {L"%Y/%m/%d", 1, L"2024-03-05.mp3"},
      {L"", 0, L"2024-03-05_14-07-09.wav"},
      {L"..", 0, L"2024-03-05_14-07-09.wav"},
      {L"../../", 0, L"-..-.wav"},
      {L".{year}", 0, L"2024.wav"},
      {L"{year}%n{month}\t{day}", 0, L"2024 03 05.wav"},
  };
  for (const auto& c : cases) {
    g_recording_template = c.file_template;
    g_recording_format = c.format;
    EXPECT_EQ(make_recording_file_name(), c.name) << c.file_template;
  }
  // More than 255 characters: the default template's form.
  g_recording_template = std::wstring(300, L'x');
  g_recording_format = 0;
  EXPECT_EQ(make_recording_file_name(), L"2024-03-05_14-07-09.wav");
}

// Each format records what was played, at full level though muted: 3 s of 440 Hz.
TEST_F(RecordingTest, EachFormatRecordsThePlayedToneAtFullLevelWhileMuted) {
  const struct {
    int format;
    const char* extension;
    int bits;  // 0: not checked
  } cases[] = {{0, ".wav", 16}, {1, ".mp3", 0}, {2, ".ogg", 0}, {3, ".flac", 16}};
  const std::wstring entry = tone("tone.wav", 3);
  const double played_rms = 6000.0 / 32768 / std::sqrt(2.0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    fs::remove_all(folder);
    g_recording_format = c.format;
    load({entry}, false);
    press('R');
    EXPECT_TRUE(g_recording);
    EXPECT_TRUE(win32_test::pump_until([&] { return state_part().find(L"REC") != std::wstring::npos; }));
    toggle_mute();
    start_playback();
    ASSERT_TRUE(win32_test::pump_until([&] { return stopped(); }, 20000));  // played to its end
    press('R');
    EXPECT_FALSE(g_recording);
    EXPECT_EQ(g_encoder, 0u);
    toggle_mute();

    const std::vector<fs::path> files = files_in(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename().string(), std::string("2024-03-05_14-07-09") + c.extension);
    const Decoded d = decode(files[0]);
    EXPECT_NEAR(d.seconds(), 3.0, 0.1);
    EXPECT_NEAR(frequency_of(d), 440.0, 4.4);
    EXPECT_NEAR(rms_of(d), played_rms, played_rms * 0.1);
    const std::string bytes = test_files::read_text(files[0]);
    if (c.format == 0) {
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(static_cast<unsigned char>(bytes[34]), c.bits);
    }
    if (c.format == 3) {
      ASSERT_GT(bytes.size(), 22u);
      ASSERT_EQ(bytes.substr(0, 4), "fLaC");
      const int bits = (((static_cast<unsigned char>(bytes[20]) & 1) << 4) | (static_cast<unsigned char>(bytes[21]) >> 4)) + 1;
      EXPECT_EQ(bits, c.bits);
    }
  }
  EXPECT_EQ(times_in(spoken(), "Recording started"), 4);
  EXPECT_EQ(times_in(spoken(), "Recording stopped"), 4);
}

TEST_F(RecordingTest, NothingLoadedIsToldAndWritesNothing) {
  ASSERT_EQ(g_output_stream, 0u);
  press('R');
  EXPECT_FALSE(g_recording);
  EXPECT_NE(spoken().find("Nothing to record"), std::string::npos);
  EXPECT_TRUE(files_in(folder).empty());
}

// Without a Path the file goes to the music folder of user-dirs.dirs.
TEST_F(RecordingTest, AnEmptyPathRecordsIntoTheMusicFolder) {
  const fs::path music = root / "My music";
  std::ofstream(root / "user-dirs.dirs") << "XDG_MUSIC_DIR=\"" << music.string() << "\"\n";
  g_recording_path.clear();
  load({tone("tone.wav", 3)}, true);
  press('R');
  ASSERT_TRUE(g_recording);
  press('R');
  const std::vector<fs::path> files = files_in(music);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].filename(), "2024-03-05_14-07-09.wav");
}

// An encoder that cannot start: the warning box, then a WAV file that records.
TEST_F(RecordingTest, AMissingEncoderFallsBackToWavAfterItsBox) {
  const struct {
    const char* encoder;
    int format;
    const char* text;
  } cases[] = {
      {"mp3", 1, "MP3 encoding failed.\nFalling back to WAV format."},
      {"ogg", 2, "OGG encoding failed.\nFalling back to WAV format."},
      {"flac", 3, "FLAC encoding failed.\nFalling back to WAV format."},
  };
  load({tone("tone.wav", 6)}, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.encoder);
    fs::remove_all(folder);
    win32_test::clear_message_boxes();
    audiolib_set_encoder_missing(c.encoder, true);
    g_recording_format = c.format;
    press('R');
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    const auto& box = win32_test::message_boxes()[0];
    EXPECT_EQ(box.text, tr(c.text));
    EXPECT_EQ(box.caption, L"Sorvelin");
    EXPECT_EQ(box.type & 0xF0, UINT(MB_ICONWARNING));
    ASSERT_TRUE(g_recording);
    ASSERT_TRUE(plays_on(0.5));
    press('R');
    const std::vector<fs::path> files = files_in(folder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].filename(), "2024-03-05_14-07-09.wav");
    EXPECT_GT(decode(files[0]).seconds(), 0.2);
    audiolib_set_encoder_missing(c.encoder, false);
  }
}

// A folder that cannot be made: the MP3 encoder fails, then the WAV writer; both are
// told and nothing records.
TEST_F(RecordingTest, AFolderThatCannotBeWrittenIsToldAndNothingRecords) {
  std::ofstream(root / "a file") << "not a folder";
  g_recording_path = (root / "a file").wstring();
  g_recording_format = 1;
  load({tone("tone.wav", 6)}, true);
  press('R');
  EXPECT_FALSE(g_recording);
  EXPECT_EQ(g_encoder, 0u);
  ASSERT_EQ(win32_test::message_boxes().size(), 2u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, tr("MP3 encoding failed.\nFalling back to WAV format."));
  EXPECT_EQ(win32_test::message_boxes()[1].text, L"Failed to start recording (error 33)");
  EXPECT_EQ(win32_test::message_boxes()[1].caption, L"Sorvelin");
  EXPECT_EQ(win32_test::message_boxes()[1].type & 0xF0, UINT(MB_ICONERROR));
  EXPECT_EQ(spoken().find("Recording started"), std::string::npos);
}

// Recordings started within one second never overwrite each other.
TEST_F(RecordingTest, RecordingsOfTheSameSecondGetNumberedNames) {
  load({tone("tone.wav", 6)}, true);
  for (int i = 0; i < 3; ++i) {
    press('R');
    ASSERT_TRUE(g_recording);
    press('R');
  }
  std::set<std::string> names;
  for (const fs::path& f : files_in(folder)) names.insert(f.filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"2024-03-05_14-07-09.wav", "2024-03-05_14-07-09 (2).wav",
                                          "2024-03-05_14-07-09 (3).wav"}));
}

// Whatever the template, the recording is one visible file of the recording folder
// that the file system takes, numbered as any other, with no box.
TEST_F(RecordingTest, ATemplateWithFoldersOrTooLongAFileNameStillRecordsInTheFolder) {
  const auto times = [](const std::string& text, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += text;
    return out;
  };
  // A name takes 255 bytes; room stays for the extension, a " (N)" and a temporary suffix.
  const struct {
    std::wstring file_template;
    int format;
    std::string stem;
  } cases[] = {
      {L"../{year}/x", 0, "-2024-x"},
      {std::wstring(253, L'x'), 3, times("x", 229)},
      {std::wstring(200, L'\u00e9'), 0, times("\xc3\xa9", 115)},  // cut between characters
  };
  load({tone("tone.wav", 6)}, true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stem.size());
    for (const fs::path& f : files_in(folder)) fs::remove(f);
    g_recording_template = c.file_template;
    g_recording_format = c.format;
    win32_test::clear_message_boxes();
    for (int i = 0; i < 2; ++i) {
      press('R');
      ASSERT_TRUE(g_recording);
      press('R');
    }
    EXPECT_TRUE(win32_test::message_boxes().empty());
    const std::string extension = c.format == 3 ? ".flac" : ".wav";
    std::set<std::string> names;
    for (const fs::path& f : files_in(folder)) names.insert(f.filename().string());
    EXPECT_EQ(names, (std::set<std::string>{c.stem + extension, c.stem + " (2)" + extension}));
  }
  EXPECT_FALSE(fs::exists(root / "2024"));
}

// The recorded stream goes away (a live stream stopped, the entry changed): the
// recording ends with it, said once, and the next Record starts a new one on the new
// stream.
TEST_F(RecordingTest, TheRecordingEndsWithItsStream) {
  const fs::path mp3 = root / "live.mp3";
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i 'sine=frequency=440:duration=2' -ac 2 -c:a libmp3lame "
                         "-b:a 128k '" + mp3.string() + "'").c_str()),
            0);
  play_test::LiveServer server(test_files::read_text(mp3));
  g_playlist = {server.url("/live"), tone("two.wav", 6)};
  const struct {
    const char* way;
    int recorded_entry;
    std::function<void()> take_away;
  } ways[] = {
      {"a live stream stopped", 0, [&] { press('V'); }},
      {"the entry changed", 1, [&] { play_index(0, true); }},
  };
  int round = 0;
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    ++round;
    play_index(way.recorded_entry, true);
    ASSERT_NE(g_output_stream, 0u);
    press('R');
    ASSERT_TRUE(g_recording);
    ASSERT_TRUE(win32_test::pump_until([&] { return state_part().find(L" | REC") != std::wstring::npos; }));
    ASSERT_TRUE(plays_on(0.5));
    way.take_away();
    ASSERT_TRUE(win32_test::pump_until([&] { return !g_recording; }));
    EXPECT_EQ(g_encoder, 0u);
    EXPECT_TRUE(win32_test::pump_until([&] { return state_part().find(L"REC") == std::wstring::npos; }));
    win32_test::pump(0, main, accelerators);
    EXPECT_EQ(times_in(spoken(), "Recording stopped"), round);
    const std::vector<fs::path> files = files_in(folder);
    ASSERT_EQ(files.size(), size_t(round));
    EXPECT_GT(decode(files.back()).seconds(), 0.2);
  }
  // On the entry now playing, a new recording.
  ASSERT_NE(g_output_stream, 0u);
  press('R');
  EXPECT_TRUE(g_recording);
  EXPECT_NE(g_encoder, 0u);
  EXPECT_EQ(times_in(spoken(), "Recording started"), 3);
  EXPECT_EQ(files_in(folder).size(), 3u);
  press('R');
}

// The file stops taking what is recorded (the disk is full, the folder was removed):
// the recording ends at once with what was written readable, " | REC" goes, and the
// user hears it and is told which file and why.
TEST_F(RecordingTest, AFileThatTakesNoMoreEndsTheRecordingAndIsTold) {
  constexpr rlim_t kDiskRoom = 150002;  // under a second of the tone, ending inside a frame
  std::optional<test_fs::FullDisk> full;
  const struct {
    const char* what;
    std::function<void()> happen;
    std::function<void()> after;
    const char* reason;
    bool file_kept;
  } cases[] = {
      {"the disk is full", [&] { full.emplace(kDiskRoom); }, [&] { full.reset(); }, "A read or write error occurred.",
       true},
      {"the folder was removed", [&] { fs::remove_all(folder); }, [] {}, "The folder does not exist.", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load({tone("tone.wav", 8)}, true);
    win32_test::clear_message_boxes();
    const int stops_before = times_in(spoken(), "Recording stopped");
    press('R');
    ASSERT_TRUE(g_recording);
    const std::vector<fs::path> started = files_in(folder);
    ASSERT_EQ(started.size(), 1u);
    c.happen();
    const bool ended = win32_test::pump_until([] { return !g_recording; }, 6000);
    c.after();
    ASSERT_TRUE(ended) << "still recording";
    EXPECT_EQ(g_encoder, 0u);
    EXPECT_TRUE(win32_test::pump_until([&] { return state_part().find(L"REC") == std::wstring::npos; }));
    EXPECT_EQ(times_in(spoken(), "Recording stopped"), stops_before + 1);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    const auto& box = win32_test::message_boxes()[0];
    EXPECT_EQ(box.text, std::wstring(L"The recording stopped: it could not be written to:\n") + started[0].wstring() +
                            L"\n" + win32::utf8_to_wstring(c.reason));
    EXPECT_EQ(box.type & 0xF0, UINT(MB_ICONERROR));
    if (c.file_kept) {
      ASSERT_TRUE(fs::exists(started[0]));
      EXPECT_LE(fs::file_size(started[0]), kDiskRoom);
      // The header counts the whole frames there, not the part of one the disk took.
      const std::string bytes = test_files::read_text(started[0]);
      ASSERT_GT(bytes.size(), 44u);
      const uint32_t frame = 4;
      EXPECT_EQ(le32(bytes, 40), (bytes.size() - 44) / frame * frame);
      EXPECT_EQ(le32(bytes, 4), le32(bytes, 40) + 36);
      const Decoded d = decode(started[0]);
      EXPECT_GT(d.seconds(), 0.5);
      EXPECT_NEAR(frequency_of(d), 440.0, 4.4);
    }
    // The next Record starts afresh.
    fs::remove_all(folder);
    press('R');
    EXPECT_TRUE(g_recording);
    press('R');
    fs::remove_all(folder);
  }
}

// Closing the window stops the recording: the file is finished and reads back whole.
TEST_F(RecordingTest, ClosingTheWindowFinishesTheRecording) {
  load({tone("tone.wav", 6)}, true);
  press('R');
  ASSERT_TRUE(g_recording);
  ASSERT_TRUE(plays_on(0.5));
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_FALSE(g_recording);
  const std::vector<fs::path> files = files_in(folder);
  ASSERT_EQ(files.size(), 1u);
  const std::string bytes = test_files::read_text(files[0]);
  ASSERT_GT(bytes.size(), 44u);
  // The header was written with the real sizes.
  EXPECT_EQ(le32(bytes, 4), bytes.size() - 8);
  EXPECT_EQ(le32(bytes, 40), bytes.size() - 44);
}

// The recording's file is moved away or removed while it records, and another file
// takes its name: the recording ends and the user is told which file, the other file
// stays as it was, and a moved recording still reads back.
TEST_F(RecordingTest, AFileReplacedWhileRecordingEndsItAndLeavesTheOtherFileAlone) {
  const std::string other = "Another program's file, put where the recording was.\n";
  const fs::path moved = root / "moved recording";
  const std::wstring entry = tone("tone.wav", 30);
  for (const int format : {0, 3}) {
    for (const bool move : {true, false}) {
      SCOPED_TRACE(std::string(format == 0 ? "WAV, " : "FLAC, ") + (move ? "moved" : "removed"));
      fs::remove_all(folder);
      fs::remove(moved);
      g_recording_format = format;
      load({entry}, true);
      win32_test::clear_message_boxes();
      const int stops_before = times_in(spoken(), "Recording stopped");
      press('R');
      ASSERT_TRUE(g_recording);
      const std::vector<fs::path> started = files_in(folder);
      ASSERT_EQ(started.size(), 1u);
      ASSERT_TRUE(plays_on(0.3));
      if (move) fs::rename(started[0], moved);
      else fs::remove(started[0]);
      std::ofstream(started[0], std::ios::binary) << other;
      ASSERT_TRUE(win32_test::pump_until([] { return !g_recording; }, 15000)) << "still recording";
      EXPECT_EQ(g_encoder, 0u);
      EXPECT_EQ(times_in(spoken(), "Recording stopped"), stops_before + 1);
      ASSERT_EQ(win32_test::message_boxes().size(), 1u);
      const std::wstring told = L"The recording stopped: it could not be written to:\n" + started[0].wstring() +
                                L"\nThe file was moved, removed or replaced.";
      EXPECT_EQ(win32_test::message_boxes()[0].text, told);
      EXPECT_EQ(win32_test::message_boxes()[0].type & 0xF0, UINT(MB_ICONERROR));
      EXPECT_EQ(test_files::read_text(started[0]), other);
      if (move) {
        const Decoded d = decode(moved);
        EXPECT_GT(d.seconds(), 0.3);
        EXPECT_NEAR(frequency_of(d), 440.0, 4.4);
      }
    }
  }
  // Closing leaves it alone too.
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(test_files::read_text(files_in(folder).at(0)), other);
}

// The recording folder on a small disk of its own, which the recording fills.
class RecordingOnASmallDiskTest : public RecordingTest {
 protected:
  void before_window() override { disk_failure = disk.mount_at((root / "recordings").string(), 72 * 1024); }
  void TearDown() override {
    // The window's end closes the files, then the disk goes, then the folder.
    if (IsWindow(main)) DestroyWindow(main);
    win32_test::pump();
    disk.unmount();
    RecordingTest::TearDown();
  }
  test_fs::SmallFileSystem disk;
  std::string disk_failure;
};

// A full disk ends the recording in every format: it is said, the box names the file
// and the full disk, and what was written reads back, the lossless headers giving the
// length that is there.
TEST_F(RecordingOnASmallDiskTest, AFullDiskEndsTheRecordingInEveryFormatAndIsTold) {
  if (!disk_failure.empty()) GTEST_SKIP() << disk_failure;  // needs the right to mount
  const struct {
    int format;
    const char* extension;
  } cases[] = {{0, ".wav"}, {1, ".mp3"}, {2, ".ogg"}, {3, ".flac"}};
  const std::wstring entry = tone("tone.wav", 30);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    for (const fs::path& f : files_in(folder)) fs::remove(f);
    g_recording_format = c.format;
    load({entry}, true);
    win32_test::clear_message_boxes();
    const int stops_before = times_in(spoken(), "Recording stopped");
    press('R');
    ASSERT_TRUE(g_recording);
    const std::vector<fs::path> started = files_in(folder);
    ASSERT_EQ(started.size(), 1u);
    ASSERT_TRUE(win32_test::pump_until([] { return !g_recording; }, 20000)) << "still recording";
    EXPECT_EQ(g_encoder, 0u);
    EXPECT_TRUE(win32_test::pump_until([&] { return state_part().find(L"REC") == std::wstring::npos; }));
    EXPECT_EQ(times_in(spoken(), "Recording stopped"), stops_before + 1);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    EXPECT_EQ(win32_test::message_boxes()[0].text, L"The recording stopped: it could not be written to:\n" +
                                                       started[0].wstring() + L"\nThe disk is full.");
    EXPECT_EQ(win32_test::message_boxes()[0].type & 0xF0, UINT(MB_ICONERROR));
    const Decoded d = decode(started[0]);
    EXPECT_GT(d.seconds(), 0.2);
    const bool lossless = c.format == 0 || c.format == 3;
    // A lossy frame cut short garbles the end.
    if (lossless) {
      EXPECT_NEAR(frequency_of(d), 440.0, 4.4);
    }
    if (c.format == 0) {
      const std::string bytes = test_files::read_text(started[0]);
      ASSERT_GT(bytes.size(), 44u);
      EXPECT_EQ(le32(bytes, 40), (bytes.size() - 44) / 4 * 4);
      EXPECT_EQ(le32(bytes, 4), le32(bytes, 40) + 36);
    }
    if (lossless) {
      EXPECT_NEAR(header_seconds(started[0]), seconds_ffmpeg_decodes(started[0], root), 0.001);
    }
  }
}

}  // namespace
