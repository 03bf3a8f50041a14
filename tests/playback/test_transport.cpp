// The transport on the real library: next, previous, repeat and shuffle, pause with
// its rewind, stop, seeks, volume, mute and repeat cycling with their announcements.
#include "live_server.h"
#include "play_fixture.h"
#include "platform/audiolib/audiolib_test.h"
#include "app/jump_to_time.h"
#include "playback/seek_units.h"
#include "resources/dialog_jump_to_time.h"
#include "resources/resources.h"
#include "playback/transport.h"

#include <fstream>
#include <functional>
#include <sstream>

namespace {

using play_test::tone_wav;

class TransportTest : public play_test::SpokenPlayTest {
 protected:
  // Each global the transport reads is set after the base fixture's setup, so every test starts
  // with repeat off, no shuffle, no rewind on pause, full volume and sound on.
  void SetUp() override {
    SpokenPlayTest::SetUp();
    g_repeat_mode = 0;
    g_shuffle = false;
    g_rewind_on_pause_ms = 0;
    g_volume = 1.0f;
    g_muted = false;
  }
  // Repeat and amplify are reset before the base teardown because tests below change them; the
  // legacy-volume test puts back its own two flags.
  void TearDown() override {
    g_repeat_mode = 0;
    g_allow_amplify = false;
    SpokenPlayTest::TearDown();
  }
  // Three six-second tones written into the test's folder and returned as playlist paths; six
  // seconds leaves room for the three-second rule of Previous.
  std::vector<std::wstring> three() {
    return {write(L"1.wav", tone_wav(6)), write(L"2.wav", tone_wav(6)), write(L"3.wav", tone_wav(6))};
  }
  double position() const { return get_tempo_processor()->position_seconds(); }
};

TEST_F(TransportTest, NextFollowsTheListRepeatAndShuffle) {
  g_playlist = three();
  // Index trace: 0, then Next to 1, repeat track keeps 1, two Nexts with repeat off reach 2 and
  // then stop there.
  play_index(0, true);
  play_next(true);
  EXPECT_EQ(g_current_index, 1);
  g_repeat_mode = 1;  // track: Next starts the same entry again
  play_next(true);
  EXPECT_EQ(g_current_index, 1);
  g_repeat_mode = 0;
  play_next(true);
  play_next(true);  // past the end: stopped, still loaded at 0
  EXPECT_EQ(g_current_index, 2);
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_STOPPED));
  // Repeat all: Next from the last entry wraps to the first, 2 to 0.
  g_repeat_mode = 2;
  play_next(true);
  EXPECT_EQ(g_current_index, 0);
  // With three entries, shuffle is expected never to pick the playing entry again; ten rounds give
  // a repeat many chances to show.
  g_shuffle = true;
  for (int i = 0; i < 10; ++i) {
    const int before = g_current_index;
    play_next(true);
    EXPECT_NE(g_current_index, before);
  }
  play_next(false);  // loaded paused
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PAUSED));
}

TEST_F(TransportTest, PreviousRestartsPastThreeSecondsElseGoesBack) {
  g_playlist = three();
  play_index(1, true);
  // 2.9 s is under the three-second limit, so Previous moves from entry 1 back to entry 0.
  get_tempo_processor()->seek_seconds(2.9);
  play_previous();
  EXPECT_EQ(g_current_index, 0);
  // 3.1 s is past the limit, so Previous stays on entry 0 and starts it over, near zero.
  get_tempo_processor()->seek_seconds(3.1);
  play_previous();
  EXPECT_EQ(g_current_index, 0);
  EXPECT_LT(position(), 0.5);
  play_previous();  // at the first entry: it restarts
  EXPECT_EQ(g_current_index, 0);
  // Five steps forward from entry 0 with repeat off stop at the last entry, 2, instead of
  // wrapping.
  skip_tracks(5);
  EXPECT_EQ(g_current_index, 2);
}

TEST_F(TransportTest, PauseRewindsEachTimeAndSeeksStayInside) {
  g_playlist = {write(L"long.wav", tone_wav(20))};
  play_index(0, true);
  get_tempo_processor()->seek_seconds(10.0);
  g_rewind_on_pause_ms = 2000;
  // Each of the two calls takes two seconds off: 10 becomes 8, then 6.
  pause_playback();
  pause_playback();
  EXPECT_NEAR(position(), 6.0, 0.2);
  g_rewind_on_pause_ms = 500;  // half a second, not nothing
  // From 6, a 500 ms rewind gives 5.5.
  pause_playback();
  EXPECT_NEAR(position(), 5.5, 0.2);
  seek_absolute(4.0);
  // Ten back from 4 would fall below the start, and the position is held at 0.
  seek_relative(-10);
  EXPECT_NEAR(position(), 0.0, 0.05);
  // 99 is past the 20-second tone, so the position is held at its end.
  seek_absolute(99);
  EXPECT_NEAR(position(), 20.0, 0.05);
  // Stop both halts the channel and returns the position to the start.
  stop_playback();
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_NEAR(position(), 0.0, 0.05);
  start_playback();
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PLAYING));
  toggle_play_pause();
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PAUSED));
  toggle_play_pause();
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PLAYING));
}

TEST_F(TransportTest, VolumeMuteAndRepeatAnnounceTheirTexts) {
  // Each announcement is spoken before the next command, as keys pressed one by one are.
  const auto act = [](auto command) {
    command();
    win32_test::pump();
  };
  // 0.126 and 0.124 check rounding to the nearest percent: 12.6 reads as 13 %, 12.4 as 12 %.
  act([] { set_volume(0.126f); });
  act([] { set_volume(0.124f); });
  act([] { set_volume(3.0f); });  // no amplify: at most 100 %
  EXPECT_FLOAT_EQ(g_volume, 1.0f);
  // With amplify allowed, 3.0 is kept as it is and read as 300 %.
  g_allow_amplify = true;
  act([] { set_volume(3.0f); });
  EXPECT_FLOAT_EQ(g_volume, 3.0f);
  act(toggle_mute);
  act(toggle_mute);
  // Repeat cycles off, track, all and back to off, so three calls from 0 end at 0.
  act(cycle_repeat_mode);
  act(cycle_repeat_mode);
  act(cycle_repeat_mode);
  EXPECT_EQ(g_repeat_mode, 0);
  // Every announcement shows in the log as a stop line followed by its say! line.
  EXPECT_EQ(spoken(),
            "stop\nsay!\tVolume 13%\nstop\nsay!\tVolume 12%\nstop\nsay!\tVolume 100%\nstop\nsay!\tVolume 300%\n"
            "stop\nsay!\tMuted\nstop\nsay!\tUnmuted\nstop\nsay!\tRepeat track\nstop\nsay!\tRepeat all\n"
            "stop\nsay!\tRepeat off\n");
}

TEST_F(TransportTest, LegacyVolumeStaysMutedWhenTheVolumeChanges) {
  // In legacy mode the volume is read back from the output channel's volume attribute; speaking it
  // is turned off so nothing is announced.
  g_legacy_volume = true;
  g_speak_volume = false;
  g_playlist = {write(L"v.wav", tone_wav(2))};
  play_index(0, true);
  toggle_mute();
  set_volume(0.5f);
  // Starts at -1 so that a read that fails cannot pass as the expected 0.
  float attribute = -1;
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_VOL, &attribute);
  EXPECT_FLOAT_EQ(attribute, 0.0f);
  toggle_mute();
  BASS_ChannelGetAttribute(g_output_stream, BASS_ATTRIB_VOL, &attribute);
  // After unmuting, a volume of 0.5 shows on the channel as 0.25.
  EXPECT_FLOAT_EQ(attribute, 0.25f);
  // Put back by hand, since the fixture's TearDown does not reset these two.
  g_legacy_volume = false;
  g_speak_volume = true;
}

TEST_F(TransportTest, ALiveStreamCannotPauseAndStopFreesItSoThatPlayOpensItAgain) {
  // One second of tone as MP3, sent over and over.
  const std::wstring mp3 = at(L"live.mp3");
  // ffmpeg encodes one second of tone as MP3; a nonzero exit status fails the test before any
  // server starts.
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -i '" + win32::wstring_to_utf8(write(L"live.wav", tone_wav(1))) +
                         "' -c:a libmp3lame -b:a 128k '" + win32::wstring_to_utf8(mp3) + "'")
                            .c_str()),
            0);
  std::ifstream in(win32::wstring_to_utf8(mp3), std::ios::binary);
  play_test::LiveServer server(std::string(std::istreambuf_iterator<char>(in), {}));
  // Counted before playing, so that after each stop the count can be checked to be back where it
  // started.
  const int channels_before = audiolib_live_channel_count();
  g_playlist = {server.url("/live")};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  ASSERT_TRUE(g_is_live);
  EXPECT_GT(g_open_bitrate, 0);

  // Pausing a live stream is refused: the channel keeps playing, and the refusal is spoken once
  // the message loop runs.
  pause_playback();
  EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PLAYING));
  // The speech log is read only after pumping, waiting up to 30 000 ms for its first line.
  ASSERT_TRUE(win32_test::pump_until([&] { return !spoken().empty(); }, 30000));
  EXPECT_EQ(spoken(), "stop\nsay!\tCannot pause live stream\n");

  // Stop, and Play/Pause while it plays: nothing of the stream is left.
  const std::function<void()> stops[] = {stop_playback, toggle_play_pause};
  // Each round waits until the stream plays, stops it by one of the two commands, checks every
  // handle and flag is cleared, then plays again for the next round.
  for (const auto& stop : stops) {
    ASSERT_TRUE(win32_test::pump_until(
        [] { return BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING; }, 30000));
    stop();
    EXPECT_EQ(g_output_stream, 0u);
    EXPECT_EQ(g_source_stream, 0u);
    EXPECT_EQ(g_info_stream, 0u);
    EXPECT_EQ(g_end_sync, 0u);
    EXPECT_EQ(g_meta_sync, 0u);
    EXPECT_FALSE(g_is_live);
    EXPECT_EQ(g_open_bitrate, 0);
    EXPECT_EQ(g_tempo_processor, nullptr);
    EXPECT_EQ(audiolib_live_channel_count(), channels_before);
    // Play opens the station again.
    start_playback();
    ASSERT_NE(g_output_stream, 0u);
    EXPECT_TRUE(g_is_live);
    EXPECT_EQ(BASS_ChannelIsActive(g_output_stream), DWORD(BASS_ACTIVE_PLAYING));
    // Play reopens the same entry, index 0.
    EXPECT_EQ(g_current_index, 0);
  }
}

}  // namespace

namespace {

class SeekUnitTest : public TransportTest {
 protected:
  void SetUp() override {
    TransportTest::SetUp();
    // All units are switched off, so each test enables only the units it offers.
    for (bool& on : g_seek_unit_enabled) on = false;
    g_current_seek_unit = 1;
  }
  void TearDown() override {
    for (bool& on : g_seek_unit_enabled) on = false;
    // Leaves unit 1 as the only one enabled and current, for the tests that run after this
    // fixture.
    g_seek_unit_enabled[1] = true;
    g_current_seek_unit = 1;
    TransportTest::TearDown();
  }
  // Pumps after each cycle so its announcement is logged before the next step.
  void cycle(int direction) {
    cycle_seek_unit(direction);
    win32_test::pump();
  }
};

TEST_F(SeekUnitTest, CyclingStepsThroughOfferedUnitsWithoutWrapping) {
  g_seek_unit_enabled[1] = true;
  // With unit 1 alone, both directions stay on it and still announce it as "5 seconds".
  cycle(+1);
  cycle(-1);
  EXPECT_EQ(g_current_seek_unit, 1);
  g_seek_unit_enabled[0] = true;
  g_seek_unit_enabled[4] = true;
  g_seek_unit_enabled[9] = true;  // "1 track" with one entry in the list: skipped
  g_playlist = {write(L"one.wav", tone_wav(1))};
  // Trace from 1: up to 4, up again stays at 4 because 9 is skipped and nothing wraps, then down
  // to 1, to 0, and down again stays at 0.
  cycle(+1);
  cycle(+1);
  cycle(-1);
  cycle(-1);
  cycle(-1);
  EXPECT_EQ(g_current_seek_unit, 0);
  EXPECT_EQ(spoken(),
            "stop\nsay!\t5 seconds\nstop\nsay!\t5 seconds\nstop\nsay!\t1 minute\nstop\nsay!\t1 minute\n"
            "stop\nsay!\t5 seconds\nstop\nsay!\t1 second\nstop\nsay!\t1 second\n");
}

TEST_F(SeekUnitTest, ATrackUnitWithOneEntrySeeksByTheFirstOfferedSeconds) {
  g_seek_unit_enabled[1] = true;
  g_seek_unit_enabled[10] = true;
  g_current_seek_unit = 10;  // 5 tracks
  g_playlist = {write(L"long.wav", tone_wav(20))};
  play_index(0, true);
  get_tempo_processor()->seek_seconds(10);
  // One entry, so the track unit seeks by unit 1, five seconds: 10 becomes 15.
  seek_by_current_unit(+1);
  EXPECT_NEAR(get_tempo_processor()->position_seconds(), 15.0, 0.3);
  g_current_seek_unit = kChapterSeekUnit;  // no chapters: nothing
  seek_by_current_unit(-1);
  EXPECT_NEAR(get_tempo_processor()->position_seconds(), 15.0, 0.3);
  g_playlist = three();
  // With three entries, unit 9 moves one entry, from 0 to 1.
  g_current_seek_unit = 9;
  play_index(0, true);
  seek_by_current_unit(+1);
  EXPECT_EQ(g_current_index, 1);
}

TEST_F(SeekUnitTest, TheThirtyMinuteUnitSeeksHalfAnHour) {
  // Three quarters of an hour of silence, small as FLAC.
  const std::wstring long_file = at(L"long.flac");
  // ffmpeg writes 2700 seconds of 8 kHz mono silence; a nonzero exit status fails the test.
  ASSERT_EQ(std::system(("ffmpeg -loglevel error -y -f lavfi -i anullsrc=r=8000:cl=mono -t 2700 -c:a flac '" +
                         win32::wstring_to_utf8(long_file) + "'")
                            .c_str()),
            0);
  g_seek_unit_enabled[6] = true;
  g_seek_unit_enabled[7] = true;
  g_current_seek_unit = 6;
  g_playlist = {long_file};
  play_index(0, false);
  ASSERT_NE(g_output_stream, 0u);
  cycle(+1);
  EXPECT_EQ(g_current_seek_unit, 7);
  // 0 plus 1800 is 1800; the next step would be 3600 and is held at the 2700 end; one step back
  // from 2700 gives 900.
  seek_by_current_unit(+1);
  EXPECT_NEAR(get_tempo_processor()->position_seconds(), 1800.0, 0.5);
  seek_by_current_unit(+1);  // no further than the end
  EXPECT_NEAR(get_tempo_processor()->position_seconds(), 2700.0, 0.5);
  seek_by_current_unit(-1);
  EXPECT_NEAR(get_tempo_processor()->position_seconds(), 900.0, 0.5);
  // Only the cycle is spoken; the seeks add nothing to the log.
  EXPECT_EQ(spoken(), "stop\nsay!\t30 minutes\n");
}

}  // namespace

namespace {

TEST(JumpToTime, ParsesHoursMinutesSecondsAndDecimals) {
  // -1 marks refused text; "1:-5" gives 60 - 5 = 55; 596523:14:07 is 596523*3600 + 14*60 + 7 =
  // 2147483647, the largest int, and one second more is refused.
  const struct {
    const wchar_t* text;
    double seconds;
  } cases[] = {{L"1:02:03", 3723}, {L"2:30", 150}, {L"90.5", 90.5}, {L"abc", -1}, {L"1:-5", 55}, {L"", -1},
               // Past what an int holds: refused, where the fields once wrapped to 5 s.
               {L"596523:14:07", 2147483647}, {L"4294967296:05", -1}, {L"0:4294967301", -1},
               {L"596523:14:08", -1}, {L"99999999999999999999", -1}, {L"1e300", -1}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(parse_jump_time(c.text), c.seconds) << c.text;
}

TEST_F(TransportTest, JumpToTimeShowsThePositionAndSeeksToWhatIsTyped) {
  // The dialog resources are registered before the command can open the dialog.
  register_resources();
  g_playlist = {write(L"long.wav", tone_wav(20))};
  play_index(0, true);
  get_tempo_processor()->seek_seconds(12.4);
  std::wstring shown;
  // The handler runs once the dialog opens: it reads the edit field, types the new time and
  // confirms with Enter, and it is set before the command is called.
  win32_test::on_next_dialog([&](HWND dialog) {
    shown = win32_test::control_text(GetDlgItem(dialog, IDC_JUMP_TO_TIME_EDIT));
    win32_test::type_text(L"0:05");  // the whole text was selected: typing replaces it
    win32_test::press_key(VK_RETURN);
  });
  cmd_jump_to_time();
  // Only the start is checked, since 12.4 s may be shown with more than whole seconds after "0:1".
  EXPECT_EQ(shown.substr(0, 3), L"0:1");
  EXPECT_NEAR(get_tempo_processor()->position_seconds(), 5.0, 0.2);
}

}  // namespace
