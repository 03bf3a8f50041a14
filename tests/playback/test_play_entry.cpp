// Playing an entry on the real library (null output): retries past broken entries,
// error texts, MIDI through the SoundFont, the rate applied outside the tempo
// processor, the end-of-entry notice and the hand-over to the video engine.
#include "play_fixture.h"
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bass_fx.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

namespace {

using play_test::g_next_commands;
using play_test::PlayEntryTest;
using play_test::tone_wav;

TEST_F(PlayEntryTest, BrokenEntriesAreSkippedQuietlyInALongerList) {
  g_playlist = {write(L"a.wav", tone_wav(1)), write(L"broken.wav", "not audio"), flac(L"c.flac", 1)};
  play_index(1, true);
  EXPECT_EQ(g_current_index, 2);
  EXPECT_NE(g_output_stream, 0u);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PLAYING));
  EXPECT_EQ(g_source_stream, 0u);  // the tempo stream owns its source
  EXPECT_EQ(g_engine_mode, ENGINE_AUDIO);
  EXPECT_TRUE(win32_test::message_boxes().empty());
}

TEST_F(PlayEntryTest, BrokenEntriesToTheEndLeaveNothingPlayingAndAloneOneIsReported) {
  g_playlist = {write(L"x1.mp3", "junk"), write(L"x2.mp3", "junk"), write(L"x3.mp3", "junk")};
  play_index(0, true);
  EXPECT_EQ(g_current_index, 2);  // no wrap to the start
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_FALSE(g_play_busy);
  EXPECT_TRUE(win32_test::message_boxes().empty());

  g_playlist = {write(L"only.wav", "junk")};
  play_index(0, true);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, L"Cannot play file:\nonly.wav\n\nUnsupported file format.");
  EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Sorvelin");
}

TEST_F(PlayEntryTest, TenFailedAttemptsEndTheSearchEvenBeforeAGoodEntry) {
  for (int i = 0; i < 10; ++i) g_playlist.push_back(write(L"broken" + std::to_wstring(i) + L".mp3", "junk"));
  g_playlist.push_back(write(L"good.wav", tone_wav(1)));
  play_index(0, true);
  EXPECT_EQ(g_current_index, 9);
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_FALSE(g_play_busy);
  EXPECT_TRUE(win32_test::message_boxes().empty());
  // From the second entry the tenth attempt is the good one.
  play_index(1, true);
  EXPECT_EQ(g_current_index, 10);
  EXPECT_NE(g_output_stream, 0u);
}

// Two seconds of one held note, at 120 beats a minute.
std::string held_note_midi() {
  const std::string track = std::string("\x00\xC0\x00", 3) +       // piano
                            std::string("\x00\x90\x3C\x64", 4) +   // middle C on
                            std::string("\x8F\x00\x80\x3C\x00", 5) +  // off after 1920 ticks
                            std::string("\x00\xFF\x2F\x00", 4);
  const uint32_t n = static_cast<uint32_t>(track.size());
  return std::string("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14) + "MTrk" +
         std::string{char(n >> 24), char(n >> 16), char(n >> 8), char(n)} + track;
}

TEST_F(PlayEntryTest, MidiFilesSoundThroughTheSoundFontWithSincInterpolationOnlyWhenAsked) {
  const std::wstring mid = write(L"tune.mid", held_note_midi());
  g_midi_soundfont = BASS_MIDI_FontInit("/usr/share/sounds/sf2/FluidR3_GM.sf2", 0);
  ASSERT_NE(g_midi_soundfont, 0u);
  for (bool sinc : {true, false}) {
    g_midi_sinc_interp = sinc;
    g_playlist = {mid};
    play_index(0, false);  // paused: nothing but the test pulls from the source
    ASSERT_NE(g_output_stream, 0u) << sinc;
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(g_info_stream, &info)) << sinc;
    EXPECT_EQ(info.ctype, DWORD(BASS_CTYPE_STREAM_MIDI)) << sinc;
    EXPECT_EQ((info.flags & BASS_MIDI_SINCINTER) != 0, sinc);
    std::vector<float> pcm(info.freq / 4 * info.chans);  // a quarter of a second
    const DWORD bytes = static_cast<DWORD>(pcm.size() * sizeof(float));
    ASSERT_EQ(BASS_ChannelGetData(g_info_stream, pcm.data(), bytes), bytes) << sinc;
    float peak = 0;
    for (float v : pcm) peak = std::max(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01f) << sinc;
  }
  g_midi_sinc_interp = false;
  release_audio_entry(true);
  BASS_MIDI_FontFree(g_midi_soundfont);
  g_midi_soundfont = 0;
}

TEST_F(PlayEntryTest, RateTwoPlaysAFourSecondFileInAboutTwoSecondsOfTheOutputsTime) {
  // A plain stream beside it on the same output is the clock: a loaded machine slows both
  // alike, where wall time would not.
  const std::wstring clock_file = write(L"clock.wav", tone_wav(30));
  const HSTREAM clock = BASS_StreamCreateFile(FALSE, clock_file.c_str(), 0, 0, BASS_UNICODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(clock, 0u);
  const auto clock_seconds = [clock] {
    return BASS_ChannelBytes2Seconds(clock, BASS_ChannelGetPosition(clock, BASS_POS_BYTE));
  };
  g_rate_factor = 2.0f;
  g_playlist = {write(L"four.wav", tone_wav(4))};
  ASSERT_TRUE(BASS_ChannelPlay(clock, FALSE));
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  float freq = 0;
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_FREQ, &freq);
  EXPECT_FLOAT_EQ(freq, 88200.0f);
  const double clock_start = clock_seconds(), file_start = played_seconds();
  // Half way through the file, one second has passed.
  double clock_then = 0, file_then = 0;
  ASSERT_TRUE(win32_test::pump_until(
      [&] {
        clock_then = clock_seconds() - clock_start;
        file_then = played_seconds() - file_start;
        return file_then >= 2.0;
      },
      60000));
  EXPECT_NEAR(file_then, 2 * clock_then, 0.3);
  ASSERT_TRUE(win32_test::pump_until([&] { return !g_next_commands.empty(); }, 60000));
  EXPECT_NEAR(clock_seconds() - clock_start, 2.0, 0.4);
  BASS_StreamFree(clock);
}

TEST_F(PlayEntryTest, TheEndNoticeLoadsPausedOnlyWithoutAutoAdvanceAndRepeat) {
  const struct {
    bool auto_advance;
    int repeat;
    LPARAM expected;
  } cases[] = {{false, 0, 1}, {true, 0, 0}, {false, 1, 0}, {false, 2, 0}};
  g_playlist = {write(L"short.wav", tone_wav(0.2))};
  for (const auto& c : cases) {
    g_auto_advance = c.auto_advance;
    g_repeat_mode = c.repeat;
    g_next_commands.clear();
    play_index(0, true);
    ASSERT_TRUE(win32_test::pump_until([] { return !g_next_commands.empty(); }, 3000));
    EXPECT_EQ(g_next_commands, std::vector<LPARAM>{c.expected}) << c.auto_advance << " " << c.repeat;
  }
  g_auto_advance = true;
  g_repeat_mode = 0;
}

TEST_F(PlayEntryTest, TempoAndPitchGivenBeforeTheStreamAreItsFromTheStart) {
  g_tempo_percent = 25.0f;
  g_pitch_semitones = -3.0f;
  g_playlist = {write(L"t.wav", tone_wav(1))};
  play_index(0, false);  // loaded paused
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PAUSED));
  float tempo = 0, pitch = 0;
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO, &tempo);
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_TEMPO_PITCH, &pitch);
  EXPECT_FLOAT_EQ(tempo, 25.0f);
  EXPECT_FLOAT_EQ(pitch, -3.0f);
  ASSERT_NE(get_tempo_processor(), nullptr);
  EXPECT_NEAR(get_tempo_processor()->length_seconds(), 1.0, 0.01);
}

// Speedy and Signalsmith play what they can open; SoundTouch takes over only when
// their stream cannot be made, which the tempo processor tests check with a refused
// rate (no file the decoders open makes both of them refuse but SoundTouch accept).
TEST_F(PlayEntryTest, FilesPlayThroughTheConfiguredProcessor) {
  for (int algorithm : {1, 2, 0}) {
    g_tempo_algorithm_setting = algorithm;
    g_playlist = {write(L"s.wav", tone_wav(1))};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
    ASSERT_NE(g_tempo_processor, nullptr);
    EXPECT_EQ(g_tempo_processor->algorithm(), algorithm);
    // Only SoundTouch owns the source.
    EXPECT_EQ(g_source_stream != 0, algorithm != 0);
  }
  g_tempo_algorithm_setting = 0;
  set_tempo_algorithm(7);
  destroy_tempo_processor();
  EXPECT_EQ(g_tempo_processor, nullptr);
  TempoProcessor* first = get_tempo_processor();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->algorithm(), 0);
  EXPECT_FALSE(first->is_active()) << "a new idle processor";
  // The same object the next time, not a new one at the same address: what was set on
  // the first is still there.
  first->set_tempo(30);
  TempoProcessor* again = get_tempo_processor();
  EXPECT_EQ(again, first);
  EXPECT_EQ(g_tempo_processor, first);
  EXPECT_FLOAT_EQ(again->tempo(), 30.0f);
  destroy_tempo_processor();
  destroy_tempo_processor();  // with none left: nothing
  EXPECT_EQ(g_tempo_processor, nullptr);
  EXPECT_FLOAT_EQ(get_tempo_processor()->tempo(), 0.0f) << "after a destroy, a new one";
}

// A FIFO blocks a reader's open until a writer comes, for ever here: whatever its name,
// it is refused as a file that cannot be opened, and so is a device.
TEST_F(PlayEntryTest, FifosAndDevicesAreRefusedWithoutBeingOpened) {
  ASSERT_EQ(mkfifo(win32::wstring_to_utf8(at(L"song.mp3")).c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(win32::wstring_to_utf8(at(L"clip.mkv")).c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(win32::wstring_to_utf8(at(L"tune.mid")).c_str(), 0600), 0);
  const struct {
    std::wstring path, name;
    bool sinc;
  } cases[] = {
      {at(L"song.mp3"), L"song.mp3", false},
      {at(L"clip.mkv"), L"clip.mkv", false},
      {at(L"tune.mid"), L"tune.mid", true},
      {at(L"tune.mid"), L"tune.mid", false},
      {L"/dev/zero", L"zero", false},
  };
  for (const auto& c : cases) {
    win32_test::clear_message_boxes();
    g_midi_sinc_interp = c.sinc;
    g_playlist = {c.path};
    play_index(0, true);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u) << c.name;
    EXPECT_EQ(win32_test::message_boxes()[0].text, L"Cannot play file:\n" + c.name + L"\n\nCould not open the file.");
    EXPECT_EQ(g_output_stream, 0u);
    EXPECT_EQ(g_engine_mode, ENGINE_NONE) << c.name;
  }
  // In a longer list the next entry plays, as after any entry that cannot be opened.
  win32_test::clear_message_boxes();
  g_playlist = {at(L"song.mp3"), write(L"a.wav", tone_wav(1))};
  play_index(0, true);
  EXPECT_EQ(g_current_index, 1);
  EXPECT_NE(g_output_stream, 0u);
  EXPECT_TRUE(win32_test::message_boxes().empty());
}

TEST_F(PlayEntryTest, UrlsThatCannotPlayGiveTheirTexts) {
  g_playlist = {L"ftp://127.0.0.1/a.mp3"};
  play_index(0, true);
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, L"Only http:// and https:// URLs are supported.");
  EXPECT_EQ(win32_test::message_boxes()[0].type, static_cast<UINT>(MB_ICONWARNING));

  // Nothing listens on port 9. A long address is cut to its first 100 characters.
  const std::wstring at_port_9 = L"http://127.0.0.1:9/";  // 19 characters
  const std::wstring hundred = at_port_9 + std::wstring(81, L'a');
  const struct {
    std::wstring url, shown;
  } cases[] = {
      {L"http://127.0.0.1:9/stream", L"http://127.0.0.1:9/stream"},
      {hundred, hundred},
      {hundred + L"b", hundred + L"..."},
      {hundred + std::wstring(50, L'c'), hundred + L"..."},
  };
  for (const auto& c : cases) {
    win32_test::clear_message_boxes();
    g_playlist = {c.url};
    play_index(0, true);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u) << c.url.size();
    EXPECT_EQ(win32_test::message_boxes()[0].text,
              L"Cannot play URL:\n" + c.shown + L"\n\nError: Could not connect to URL. (code 2)");
    EXPECT_EQ(g_output_stream, 0u);
  }
}

}  // namespace

namespace {

using VideoHandOverTest = play_test::SpokenPlayTest;

TEST_F(VideoHandOverTest, AVideoOpenLeavesNoAudioHandleBehind) {
  // A system without libmpv: only the program's own folders are searched.
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR);
  const int before = audiolib_live_channel_count();
  g_playlist = {write(L"a.wav", play_test::tone_wav(2))};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  EXPECT_FALSE(open_video_file(at(L"film.mkv")));
  EXPECT_EQ(g_output_stream, 0u);
  EXPECT_EQ(g_source_stream, 0u);
  EXPECT_EQ(g_end_sync, 0u);
  EXPECT_EQ(g_info_stream, 0u);
  EXPECT_FALSE(g_opening);
  EXPECT_EQ(audiolib_live_channel_count(), before);
  EXPECT_EQ(spoken(), "stop\nsay!\tFailed to initialize video engine\n");
}

}  // namespace
