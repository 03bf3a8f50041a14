// The speak-info keys on the real main window over files made here: the times, the
// duration in words, each tag with its fall-back, the format, the location, and what
// they say with nothing loaded and for a live station.
#include "speech_keys_fixture.h"

#include "../playback/live_server.h"
#include "audio/tempo_processor.h"
#include "core/player_state.h"
#include "playback/play_entry.h"
#include "playback/speak_info.h"
#include "playback/transport.h"

namespace {

using main_window_test::SpeechKeysTest;
using SpeakInfoKeys = SpeechKeysTest;

constexpr int CTRL_SHIFT = win32_test::CTRL | win32_test::SHIFT;

// Builds a 128-byte ID3v1 record to append after the audio: "TAG", then title, artist and album of
// 30 bytes each (the title space-padded and cut to 30), a 4-byte year and a 30-byte comment of
// NULs, and the genre byte last. Byte 125, the comment's next-to-last, is always NUL, so a nonzero
// track written to byte 126 makes it an ID3v1.1 record.
std::string id3v1_record(const std::string& title, int track, int genre) {
  std::string record = "TAG" + (title + std::string(30, ' ')).substr(0, 30) + std::string(30, ' ') +
                       std::string(30, ' ') + std::string(4, '\0') + std::string(30, '\0') + char(genre);
  // A track of 0 leaves byte 126 NUL, which the genre 100 case below expects to be spoken as "No
  // track number".
  if (track) record[126] = char(track);
  return record;
}

// Each case traces its seconds into both forms: 3725 s is 1 h 2 min 5 s, so "1:02:05" and the
// words; 65 s drops the hour field ("1:05"); 42 s keeps a zero minute ("0:42").
TEST_F(SpeakInfoKeys, TimesAndDurationsInBothForms) {
  struct Case {
    double seconds;
    const char* total;
    const char* duration;
  } cases[] = {
      {3725, "1:02:05", "Duration: 1 hours, 2 minutes, 5 seconds"},
      {65, "1:05", "Duration: 1 minutes, 5 seconds"},
      {42, "0:42", "Duration: 42 seconds"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.total);
    g_playlist = {silent_flac("long.flac", c.seconds)};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
    // Pausing and seeking to 0 pins the elapsed time at "0:00", so the remaining time must equal
    // the total.
    pause_playback();
    seek_absolute(0);
    EXPECT_EQ(say_after('T', CTRL_SHIFT), interrupting(c.total));
    EXPECT_EQ(say_after('9'), interrupting(c.duration));
    EXPECT_EQ(say_after('E', CTRL_SHIFT), interrupting("0:00"));
    EXPECT_EQ(say_after('R', CTRL_SHIFT), interrupting(c.total));
    // Near the end the remaining time never goes below zero.
    seek_absolute(c.seconds - 0.2);
    EXPECT_EQ(say_after('R', CTRL_SHIFT), interrupting("0:00"));
  }
  // The file still loaded is the 42 s one from the last case, so 40 s in is "0:40".
  seek_absolute(40);
  EXPECT_EQ(say_after('E', CTRL_SHIFT), interrupting("0:40"));
  g_playlist = {silent_flac("long.flac", 3725)};
  play_index(0, true);
  pause_playback();
  // At 3600 s of 3725 s, elapsed gains the hour field while the remaining 125 s is spoken without
  // it, as "2:05".
  seek_absolute(3600);
  EXPECT_EQ(say_after('E', CTRL_SHIFT), interrupting("1:00:00"));
  EXPECT_EQ(say_after('R', CTRL_SHIFT), interrupting("2:05"));
}

// Two MP3 files joined end to end, 2 s at 320 kbps and 6 s at 32 kbps, without a
// header that counts their frames: the length is estimated from the first frames'
// rate (2.6 s), and the decoder goes on through the rest. The Signalsmith processor
// tells the position its source has reached, which passes that length; the remaining
// time stays at zero.
TEST_F(SpeakInfoKeys, ThePositionPastAnEstimatedLengthLeavesNoTimeRemaining) {
  g_tempo_algorithm_setting = 2;
  const std::string tone = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=";
  // No tags, no ID3v2 header and no Xing header, so nothing in the joined file gives the real
  // frame count.
  const std::string plain = " -ac 2 -map_metadata -1 -id3v2_version 0 -write_xing 0 -c:a libmp3lame -b:a ";
  ffmpeg(tone + "2" + plain + "320k '" + path_of("head.mp3") + "'");
  ffmpeg(tone + "6" + plain + "32k '" + path_of("rest.mp3") + "'");
  // The two files' bytes are simply concatenated, so the first 320 kbps frames set the estimate.
  g_playlist = {write("joined.mp3", test_files::read_text(path_of("head.mp3")) + test_files::read_text(path_of("rest.mp3")))};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  // The estimated 2.6 s is spoken as "0:02", so seconds are truncated, not rounded.
  ASSERT_EQ(say_after('T', CTRL_SHIFT), interrupting("0:02"));
  seek_absolute(2.0);
  const double length = get_tempo_processor()->length_seconds();
  // Playback must run at least 1.5 s past the estimated length; 30 s is the limit for getting
  // there.
  ASSERT_TRUE(win32_test::pump_until([&] { return current_position_seconds() >= length + 1.5; }, 30000))
      << current_position_seconds() << " of " << length;
  pause_playback();
  // The length is read again after the pause, so the margin holds against the processor's current
  // value.
  ASSERT_GE(current_position_seconds() - get_tempo_processor()->length_seconds(), 1.5);
  EXPECT_EQ(say_after('R', CTRL_SHIFT), interrupting("0:00"));
  g_tempo_algorithm_setting = 0;
}

TEST_F(SpeakInfoKeys, TagsFormatAndLocationWithTheirFallBacks) {
  const std::wstring tagged = silent_flac(
      "tagged.flac", 3,
      "-metadata title=Tune -metadata artist=Band -metadata album=Plates -metadata date=2001 -metadata track=3 "
      "-metadata genre=Folk -metadata comment=Fine");
  // A tagless MP3 onto which each case below appends its own ID3v1 record.
  ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 3 -map_metadata -1 -id3v2_version 0 "
         "-c:a libmp3lame -b:a 128k '" + path_of("bare.mp3") + "'");
  const std::string mp3 = test_files::read_text(path_of("bare.mp3"));
  struct Case {
    const char* what;
    std::wstring path;
    std::vector<std::pair<int, std::string>> said;  // digit key, text
  } cases[] = {
      {"Vorbis comments", tagged,
       {{'1', "Band - Tune"}, {'2', "Artist: Band"}, {'3', "Album: Plates"}, {'4', "Year: 2001"}, {'5', "Track: 3"},
        {'6', "Genre: Folk"}, {'7', "Comment: Fine"}, {'0', "Filename: tagged.flac"}}},
      {"ID3v1.1 with genre 37", write("sound clip.mp3", mp3 + id3v1_record("Old Song", 5, 37)),
       {{'1', "Old Song"}, {'2', "No artist"}, {'3', "No album"}, {'4', "No year"}, {'5', "Track: 5"},
        {'6', "Genre: Sound Clip"}, {'7', "No comment"}, {'8', "128 kbps, 44100 Hz, stereo"},
        {'0', "Filename: sound clip.mp3"}}},
      {"genre 100 is past the list", write("genre100.mp3", mp3 + id3v1_record("", 0, 100)),
       {{'1', "No title"}, {'5', "No track number"}, {'6', "No genre"}}},
      {"genre 79 is the list's last", write("genre79.mp3", mp3 + id3v1_record("", 0, 79)), {{'6', "Genre: Hard Rock"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_playlist = {c.path};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
    for (const auto& [key, text] : c.said) {
      SCOPED_TRACE(std::string(1, char(key)));
      EXPECT_EQ(say_after(key), interrupting(text));
    }
  }
}

// No play_index call is made, so no stream exists even though g_current_index points at an entry.
TEST_F(SpeakInfoKeys, NothingLoadedSaysSoOrNothingAndTheLocationStillNamesTheEntry) {
  g_playlist = {L"/music/chosen song.flac"};
  g_current_index = 0;
  for (int key : {'1', '2', '3', '4', '5', '6', '7', '8', '9'}) {
    SCOPED_TRACE(std::string(1, char(key)));
    EXPECT_EQ(say_after(key), interrupting("Nothing playing"));
  }
  // The time keys say nothing at all, not even an interrupting "Nothing playing".
  for (int key : {'E', 'R', 'T'}) EXPECT_EQ(say_after(key, CTRL_SHIFT), "");
  EXPECT_EQ(say_after('0'), interrupting("Filename: chosen song.flac"));
  // The index stays 0, so the Windows-style path is named by its last component.
  g_playlist = {L"C:\\Music\\old.mp3", L"HTTPS://radio.example/live"};
  EXPECT_EQ(say_after('0'), interrupting("Filename: old.mp3"));
  g_current_index = 1;
  // A scheme in upper case is still spoken as a URL.
  EXPECT_EQ(say_after('0'), interrupting("URL: HTTPS://radio.example/live"));
  // Index 2 is past the end of the two-entry list.
  g_current_index = 2;
  EXPECT_EQ(say_after('0'), interrupting("Nothing playing"));
}

TEST_F(SpeakInfoKeys, ALiveStationHasNoLengthButAStationName) {
  ffmpeg("-f lavfi -i sine=frequency=440:sample_rate=44100 -ac 2 -t 3 -map_metadata -1 -id3v2_version 0 "
         "-c:a libmp3lame -b:a 128k '" + path_of("live.mp3") + "'");
  play_test::LiveServer station(test_files::read_text(path_of("live.mp3")));
  g_playlist = {station.url("/live")};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  ASSERT_TRUE(g_is_live);
  EXPECT_EQ(say_after('9'), interrupting("Live stream"));
  // For a live stream the album key speaks the station's name.
  EXPECT_EQ(say_after('3'), interrupting("Station: Test Radio"));
  EXPECT_EQ(say_after('8'), interrupting("128 kbps, 44100 Hz, stereo"));
  EXPECT_EQ(say_after('0'), interrupting("URL: " + win32::wstring_to_utf8(g_playlist[0])));
  // The entry is released and g_info_stream cleared before the local station is destroyed at the
  // end of the test.
  release_audio_entry(true);
  g_info_stream = 0;
}

TEST_F(SpeakInfoKeys, InFrenchThePrefixesAndWordsAreTranslatedButNotTheValues) {
  set_language("fr");
  g_playlist = {silent_flac("long piece.flac", 3725, "-metadata genre=Folk")};
  play_index(0, true);
  ASSERT_NE(g_output_stream, 0u);
  // Words and prefixes change, while the numbers, the genre value and the filename stay as they
  // are.
  EXPECT_EQ(say_after('9'), interrupting("Dur\u00e9e : 1 heures, 2 minutes, 5 secondes"));
  EXPECT_EQ(say_after('2'), interrupting("Pas d'artiste"));
  EXPECT_EQ(say_after('6'), interrupting("Genre : Folk"));
  EXPECT_EQ(say_after('0'), interrupting("Nom du fichier : long piece.flac"));
}

}  // namespace
