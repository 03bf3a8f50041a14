// Shift+1 ... Shift+0 on the real main window, over real files and a local station: the
// viewer opens with the property's caption and text, selected, and Enter or Escape closes
// it. Then the viewer itself with a text of several lines.
#include "main_window_fixture.h"

#include "../playback/live_server.h"
#include "../support/media_files.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/text_dialog.h"
#include "playback/play_entry.h"
#include "playback/stream_titles.h"
#include "playback/tags.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

// The dialog control ID that press_tag_key and the line-break test pass to GetDlgItem to reach the
// viewer's edit box.
constexpr int kViewerEdit = 911;

// The captions of Shift+1 ... Shift+0, in key order.
const std::array<std::wstring, 10> kCaptions = {L"Title", L"Artist", L"Album",   L"Year",     L"Track",
                                                L"Genre", L"Comment", L"Bitrate", L"Duration", L"Filename"};
// The same in the French interface.
const std::array<std::wstring, 10> kFrenchCaptions = {L"Titre",       L"Artiste",   L"Album",     L"Ann\u00e9e",
                                                      L"Piste",       L"Genre",     L"Commentaire", L"D\u00e9bit",
                                                      L"Dur\u00e9e", L"Nom de fichier"};
// Windows virtual-key codes for the digit keys equal their characters, and index 9 is '0', so
// Shift+0 is the tenth command, Filename.
const int kDigitKeys[10] = {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0'};

using TagTexts = std::array<std::wstring, 10>;

// ---- Tag blocks written by hand, so that every field is exactly what the test says ----

std::string tag_syncsafe(uint32_t v) {
  // Seven bits per byte with the top bit clear, most significant group first. For example, 200
  // gives the bytes 0, 0, 1, 72, because 200 >> 7 is 1 and 200 & 0x7F is 72. Values from 2^28
  // upward lose their top bits.
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
// A plain 32-bit size, most significant byte first, as ID3v2.3 frame headers hold it. For example,
// 9 gives the bytes 0, 0, 0, 9.
std::string big_endian(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// One ID3v2 frame: a four-character id and the frame body that follows its header.
struct Frame {
  std::string id, data;
};
// Text frames hold Latin-1 text; a COMM frame an English comment without description.
Frame text_frame(const std::string& id, const std::string& text) { return {id, std::string(1, '\0') + text}; }
// The length constructor is needed because the text starts with a zero byte, where a C-string copy
// would stop. The bytes are encoding 0, the language "eng" and a zero that ends an empty
// description.
Frame comment_frame(const std::string& text) { return {"COMM", std::string("\0eng\0", 5) + text}; }

// Builds a whole ID3v2 tag of the given major version from the frames in order, with revision and
// flags left at zero.
std::string id3v2_tag(int version, const std::vector<Frame>& frames) {
  std::string body;
  for (const Frame& f : frames) {
    const auto size = static_cast<uint32_t>(f.data.size());
    // Each frame header has the id, the body size and two zero flag bytes. The size is syncsafe
    // from version 4 on and plain big-endian before that. For example, text_frame("TIT2", "Tune")
    // has a 5-byte body, so in version 3 its size bytes are 0, 0, 0, 5.
    body += f.id + (version >= 4 ? tag_syncsafe(size) : big_endian(size)) + std::string(2, '\0') + f.data;
  }
  // The 10-byte header's syncsafe size counts only the frames after it, not the header itself.
  return std::string("ID3") + char(version) + '\0' + '\0' + tag_syncsafe(static_cast<uint32_t>(body.size())) + body;
}

// The fields of a 128-byte ID3v1 record. The cases expect genre 17 shown as Rock, 37 as the bare
// number and 255 as No genre.
struct Id3v1 {
  std::string title, artist, album, year, comment;
  int track = 0;  // ID3v1.1 when not 0
  int genre = 255;
};
// Text fields padded with spaces, as many taggers write them; the comment with zeros.
std::string id3v1_record(const Id3v1& v) {
  // Pads, then cuts to the exact length, so short text is filled and long text is truncated. For
  // example, "Hi" in a 30-byte field becomes "Hi" plus 28 pad bytes.
  auto field = [](const std::string& text, size_t length, char pad) {
    return (text + std::string(length, pad)).substr(0, length);
  };
  // The record is 3 + 30 + 30 + 30 + 4 + 30 + 1 = 128 bytes. The comment spans offsets 97 to 126
  // and the genre sits at 127.
  std::string record = "TAG" + field(v.title, 30, ' ') + field(v.artist, 30, ' ') + field(v.album, 30, ' ') +
                       field(v.year, 4, '\0') + field(v.comment, 30, '\0') + char(v.genre);
  // Offset 126 is the comment's last byte. A comment of 28 bytes or fewer leaves zero at 125, so
  // the track can sit there. With track 0, mixed_v1 keeps its full 30-character comment, whose
  // last letter stays at 126.
  if (v.track) record[126] = char(v.track);
  return record;
}

// Drives the ten tag keys on the real main window and checks the viewer each one opens.
class TagCommandsTest : public main_window_test::MainWindowTest {
 protected:
  // Puts the interface back to English so that a case which switched to French does not change
  // later tests.
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
  }

  std::string path_of(const std::string& name) const { return (root / name).string(); }
  // ASSERT_EQ in a void helper returns only from the helper, and the failure message shows the
  // full command.
  void ffmpeg(const std::string& arguments) {
    const std::string command = "ffmpeg -loglevel error -y " + arguments;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Writes a 2.5-second tone WAV and returns its path in single quotes, ready to splice into a
  // shell command.
  std::string tone(const std::string& name, int rate, int channels) {
    std::ofstream(path_of(name), std::ios::binary) << test_files::tone_wav(2.5, rate, channels);
    return "'" + path_of(name) + "'";
  }
  // An MP3 without any tag of its own.
  std::string bare_mp3(const std::string& name, int rate, int channels, int kbps) {
    // -map_metadata -1 and -id3v2_version 0 keep ffmpeg from writing any tag. The returned bytes
    // can then be wrapped in the hand-made tags below.
    ffmpeg("-i " + tone(name + ".wav", rate, channels) + " -map_metadata -1 -id3v2_version 0 -c:a libmp3lame -b:a " +
           std::to_string(kbps) + "k '" + path_of(name) + "'");
    return test_files::read_text(path_of(name));
  }
  // 8-bit stereo at 7975 Hz: 127.6 kbps, and no tag of any kind.
  std::wstring untagged_wav() {
    // 8 bits × 2 channels × 7975 Hz is 127600 bit/s, which the last case expects to be shown
    // rounded as 128 kbps.
    ffmpeg("-i " + tone("untagged.in.wav", 44100, 2) +
           " -f wav -ar 7975 -c:a pcm_u8 -map_metadata -1 -fflags +bitexact '" + path_of("untagged.wav") + "'");
    return (root / "untagged.wav").wstring();
  }
  // Returns the wide path because playlist entries are wide strings.
  std::wstring write(const std::string& name, const std::string& bytes) {
    std::ofstream(path_of(name), std::ios::binary) << bytes;
    return (root / name).wstring();
  }

  // What the viewer showed while it was open. closed is filled in only after the modal loop has
  // ended.
  struct Shown {
    std::wstring caption, text;
    bool whole_text_selected = false, focus_on_edit = false, over_main_window = false, closed = false;
  };
  // Presses Shift+digit on the main window and reads the viewer it opens; Enter or
  // Escape closes it.
  Shown press_tag_key(int index, bool close_with_enter) {
    Shown shown;
    HWND viewer = nullptr;
    // The viewer is modal and exists only while its loop runs, so everything is read inside this
    // callback, which then closes it with a key.
    win32_test::on_next_dialog([&](HWND dialog) {
      viewer = dialog;
      HWND edit = GetDlgItem(dialog, kViewerEdit);
      shown.caption = win32_test::window_title(dialog);
      shown.text = win32_test::control_text(edit);
      // start 1 and end 0 can never form a valid whole-text selection, so the check fails if
      // EM_GETSEL leaves them unchanged.
      DWORD start = 1, end = 0;
      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
      shown.whole_text_selected = start == 0 && end == shown.text.size();
      shown.focus_on_edit = GetFocus() == edit;
      shown.over_main_window = GetWindow(dialog, GW_OWNER) == main;
      win32_test::press_key(close_with_enter ? VK_RETURN : VK_ESCAPE);
    });
    // The key goes to the main window and is pumped with the accelerator table, so it reaches the
    // command the way a real keypress would.
    win32_test::press_key(kDigitKeys[index], win32_test::SHIFT, main);
    win32_test::pump(0, main, accelerators);
    // Waits up to 10 s until the callback has seen a dialog and no modal loop is left open.
    EXPECT_TRUE(win32_test::pump_until([&] { return viewer && win32_test::modal_loops_open() == 0; }, 10000));
    // IsWindow is false once the dialog has been destroyed, so a viewer that was seen and is now
    // gone counts as closed.
    shown.closed = viewer && !IsWindow(viewer);
    return shown;
  }
  // All ten Tag keys: their captions, the viewer's behaviour and the texts shown.
  TagTexts press_every_tag_key() {
    TagTexts texts;
    for (int i = 0; i < 10; ++i) {
      SCOPED_TRACE(kCaptions[static_cast<size_t>(i)]);
      // Even keys are closed with Enter and odd keys with Escape, so both ways out are exercised
      // over the ten keys.
      const Shown shown = press_tag_key(i, i % 2 == 0);
      // The expected captions follow the language set when the key is pressed, because the
      // fallback test switches to French.
      const auto& captions = std::string(current_language()) == "fr" ? kFrenchCaptions : kCaptions;
      EXPECT_EQ(shown.caption, captions[static_cast<size_t>(i)]);
      EXPECT_TRUE(shown.whole_text_selected);
      EXPECT_TRUE(shown.focus_on_edit);
      EXPECT_TRUE(shown.over_main_window);
      EXPECT_TRUE(shown.closed);
      texts[static_cast<size_t>(i)] = shown.text;
    }
    return texts;
  }
};

// "<n>" in an expected text stands for a decimal number the encoder decides.
bool matches(const std::wstring& text, const std::wstring& expected) {
  // Only the first "<n>" is treated as a hole, and an expected text without one must match
  // exactly.
  const size_t hole = expected.find(L"<n>");
  if (hole == std::wstring::npos) return text == expected;
  const std::wstring before = expected.substr(0, hole), after = expected.substr(hole + 3);
  // The `<=` check requires at least one character in the hole, so an empty number fails. For
  // example, "256 kbps, 22050 Hz, Multi-channel" matches "<n> kbps, 22050 Hz, Multi-channel" with
  // the number "256".
  if (text.size() <= before.size() + after.size() || text.compare(0, before.size(), before) != 0 ||
      text.compare(text.size() - after.size(), after.size(), after) != 0)
    return false;
  const std::wstring number = text.substr(before.size(), text.size() - before.size() - after.size());
  return number.find_first_not_of(L"0123456789") == std::wstring::npos;
}

// On failure, prints the English caption and the text the viewer showed.
void expect_texts(const TagTexts& shown, const TagTexts& expected) {
  for (size_t i = 0; i < shown.size(); ++i)
    EXPECT_TRUE(matches(shown[i], expected[i])) << win32::wstring_to_utf8(kCaptions[i]) << ": "
                                                << win32::wstring_to_utf8(shown[i]);
}

TEST_F(TagCommandsTest, EachFileShowsItsTagsWithTheirFallBacks) {
  // Read once and reused as the audio of the three mono cases.
  const std::string mono_mp3 = bare_mp3("mono.mp3", 22050, 1, 64);
  // An ID3v2.4 title, and the rest from an ID3v1 record whose comment fills its field.
  const std::string mixed_v1 = id3v1_record({"Ignored", "Old Band", "", "", "Long comment filling the field", 0, 37});
  // The FLAC has six channels, which the case expects shown as Multi-channel. Its name carries
  // backslashes, and the expected Filename is the part after the last one.
  ffmpeg("-i " + tone("flac.wav", 22050, 6) + " -metadata title=Tune -metadata album=Plates -metadata date=2001 " +
         "-metadata track=3 -metadata comment=Fine -metadata genre=Folk '" + path_of("Music\\Album\\vorbis.flac") + "'");

  struct Case {
    const char* what;
    std::wstring path;
    TagTexts expected;
  } cases[] = {
      {"ID3v2.3 tags",
       write("id3v2.mp3", id3v2_tag(3, {text_frame("TIT2", "Tune"), text_frame("TPE1", "Band"),
                                        text_frame("TALB", "Record"), text_frame("TYER", "1999"),
                                        text_frame("TRCK", "7"), text_frame("TCON", "Jazz"),
                                        comment_frame("Nice one")}) +
                              bare_mp3("stereo.mp3", 44100, 2, 128)),
       {L"Band - Tune", L"Band", L"Record", L"1999", L"7", L"Jazz", L"Nice one", L"128 kbps, 44100 Hz, Stereo",
        L"0:02", L"id3v2.mp3"}},
      {"ID3v1.1 only, padded with spaces",
       write("id3v1.mp3", mono_mp3 + id3v1_record({"Old Song", "Old Band", "", "1987", "Hi", 5, 17})),
       {L"Old Band - Old Song", L"Old Band", L"No album", L"1987", L"5", L"Rock", L"Hi", L"64 kbps, 22050 Hz, Mono",
        L"0:02", L"id3v1.mp3"}},
      {"a tag title with an ID3v1 artist",
       write("mixed.mp3", id3v2_tag(4, {text_frame("TIT2", "Tune")}) + mono_mp3 + mixed_v1),
       {L"Old Band - Tune", L"Old Band", L"No album", L"No year", L"No track", L"37",
        L"Long comment filling the field", L"64 kbps, 22050 Hz, Mono", L"0:02", L"mixed.mp3"}},
      {"an artist alone", write("artist.mp3", mono_mp3 + id3v1_record({"", "Only Band", "", "", "", 0, 255})),
       {L"Only Band", L"Only Band", L"No album", L"No year", L"No track", L"No genre", L"No comment",
        L"64 kbps, 22050 Hz, Mono", L"0:02", L"artist.mp3"}},
      {"Vorbis comments, a title alone, under a name with backslashes", (root / "Music\\Album\\vorbis.flac").wstring(),
       {L"Tune", L"No artist", L"Plates", L"2001", L"3", L"Folk", L"Fine", L"<n> kbps, 22050 Hz, Multi-channel",
        L"0:02", L"vorbis.flac"}},
      {"no tags at all, 127.6 kbps", untagged_wav(),
       {L"No title", L"No artist", L"No album", L"No year", L"No track", L"No genre", L"No comment",
        L"128 kbps, 7975 Hz, Stereo", L"0:02", L"untagged.wav"}},
  };
  // Each case replaces the playlist and plays its only entry. The ASSERT stops the test if the
  // file gave no channel to read tags from.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_playlist = {c.path};
    play_index(0, true);
    ASSERT_NE(tag_channel(), 0u);
    expect_texts(press_every_tag_key(), c.expected);
  }
}

TEST_F(TagCommandsTest, ALiveStationShowsItsSongNameGenreAndBitrateButNoDuration) {
  // The same tagless MP3 bytes are served by every station below.
  const std::string mp3 = bare_mp3("live.mp3", 44100, 2, 128);
  struct Case {
    const char* what;
    std::vector<std::string> stream_titles;
    TagTexts expected;
  } cases[] = {
      {"with a stream title",
       {"It's Band - Song"},
       {L"It's Band - Song", L"It's Band", L"Test Radio", L"No year", L"No track", L"Jazz", L"No comment",
        L"128 kbps, 44100 Hz, Stereo", L"Unknown duration", L"(the URL)"}},
      {"without one: the station stands in for the title",
       {},
       {L"Test Radio", L"No artist", L"Test Radio", L"No year", L"No track", L"Jazz", L"No comment",
        L"128 kbps, 44100 Hz, Stereo", L"Unknown duration", L"(the URL)"}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The server also sends an icy-genre header, which the cases expect as the Genre text.
    play_test::LiveServer station(mp3, c.stream_titles, {{"icy-genre", "Jazz"}});
    g_playlist = {station.url("/live")};
    // The URL, with the port the server got, is known only after the server starts, so the
    // expected Filename text is taken from the playlist entry here.
    c.expected[9] = g_playlist[0];  // a URL is shown whole
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
    ASSERT_TRUE(g_is_live);
    if (!c.stream_titles.empty()) {
      // The stream title arrives with the stream's metadata after playback has started, so the
      // case waits up to 30 s for it before reading the keys.
      ASSERT_TRUE(win32_test::pump_until([] { return !get_stream_now_playing(tag_channel()).empty(); }, 30000));
    }
    expect_texts(press_every_tag_key(), c.expected);
    // The station closes after the entry is let go.
    release_audio_entry(true);
    // Resets g_info_stream so the next case starts with none.
    g_info_stream = 0;
  }
}

TEST_F(TagCommandsTest, FallBacksAndCaptionsFollowTheLanguageButTheFileNameWordDoesNot) {
  const std::wstring untagged = untagged_wav();
  TagTexts nothing_english;
  nothing_english.fill(L"Nothing playing");
  TagTexts nothing_french;
  nothing_french.fill(L"Aucune lecture en cours");
  // French fills every fallback except the Filename key, which keeps the English text.
  nothing_french[9] = L"Nothing playing";
  struct Case {
    const char* language;
    bool playing;
    TagTexts expected;
  } cases[] = {
      {"en", false, nothing_english},
      {"fr", false, nothing_french},
      {"fr", true, {L"Pas de titre", L"Pas d'artiste", L"Pas d'album", L"Pas d'ann\u00e9e", L"Pas de piste",
                    L"Pas de genre", L"Pas de commentaire", L"128 kbit/s, 7975 Hz, St\u00e9r\u00e9o", L"0:02",
                    L"untagged.wav"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + (c.playing ? " playing" : " nothing playing"));
    set_language(c.language);
    // An empty playlist with index -1 means nothing is playing. Only the playing case then loads
    // the untagged WAV.
    g_playlist.clear();
    g_current_index = -1;
    if (c.playing) {
      g_playlist = {untagged};
      play_index(0, true);
      ASSERT_NE(tag_channel(), 0u);
    }
    expect_texts(press_every_tag_key(), c.expected);
  }
}

// A backslash wins even when a slash follows it, as in "D:\Mix/part two.mp3". HTTP, https and Ftp
// entries in any letter case are shown whole, backslashes included.
TEST_F(TagCommandsTest, TheFileNameIsThePartAfterTheLastBackslashElseSlashAndAUrlIsWhole) {
  struct Case {
    std::wstring entry, shown;
  } cases[] = {
      {L"C:\\Music\\Album\\song.mp3", L"song.mp3"},
      {L"/home/me/Music/tune.flac", L"tune.flac"},
      {L"D:\\Mix/part two.mp3", L"Mix/part two.mp3"},
      {L"plain.mp3", L"plain.mp3"},
      {L"HTTP://radio.example/live/stream.mp3", L"HTTP://radio.example/live/stream.mp3"},
      {L"https://radio.example/a\\b.aac", L"https://radio.example/a\\b.aac"},
      {L"Ftp://files.example/music/c.ogg", L"Ftp://files.example/music/c.ogg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(win32::wstring_to_utf8(c.entry));
    // Index 1 makes the second entry current without playing it, so the Filename text comes from
    // the playlist entry alone.
    g_playlist = {L"first.mp3", c.entry};
    g_current_index = 1;
    EXPECT_EQ(press_tag_key(9, true).text, c.shown);
  }
  // An index past the list's end is nothing playing.
  g_current_index = 2;
  // Closed with Escape this time.
  EXPECT_EQ(press_tag_key(9, false).text, L"Nothing playing");
}

TEST_F(TagCommandsTest, TheViewerKeepsLineBreaksReadOnlyForLineByLineReading) {
  // Tags and servers break lines every way.
  const std::wstring texts[] = {L"first line\nsecond line\nthird line", L"first line\r\nsecond line\r\nthird line",
                                L"first line\rsecond line\r\nthird line"};
  // The lines each form of break must be read as.
  const std::vector<std::wstring> lines = {L"first line", L"second line", L"third line"};
  for (const std::wstring& given : texts) {
    SCOPED_TRACE(testing::PrintToString(given));
    std::wstring text, after_typing, selection, window_name;
    std::vector<std::wstring> accessible_lines, caret_lines;
    LRESULT line_count = 0;
    bool read_only = false;
    HWND owner = nullptr;
    win32_test::on_next_dialog([&](HWND dialog) {
      HWND edit = GetDlgItem(dialog, kViewerEdit);
      owner = GetWindow(dialog, GW_OWNER);
      text = win32_test::control_text(edit);
      // Every input form, whether \n, \r\n or a lone \r, must give three lines.
      line_count = SendMessageW(edit, EM_GETLINECOUNT, 0, 0);
      win32_test::AccessibleText seen = win32_test::accessible_text(edit);
      accessible_lines = seen.lines;
      selection = seen.selection;
      read_only = seen.read_only;
      window_name = seen.window_name;
      // Down and Up move the caret a line at a time, as a reader goes through the text.
      win32_test::press_key(VK_HOME, win32_test::CTRL);
      for (int key : {VK_DOWN, VK_DOWN, VK_UP}) {
        win32_test::press_key(key);
        win32_test::pump();
        caret_lines.push_back(win32_test::accessible_text(edit).caret_line);
      }
      win32_test::type_text(L"x");
      win32_test::press_key(VK_BACK);
      win32_test::pump();
      after_typing = win32_test::control_text(edit);
      win32_test::press_key(VK_ESCAPE);
    });
    // Blocks until the callback's Escape closes the dialog.
    show_text_dialog(L"Notes", given);
    EXPECT_EQ(owner, main);
    // The edit box holds every break as \r\n, whatever form the given text used.
    EXPECT_EQ(text, L"first line\r\nsecond line\r\nthird line");
    EXPECT_EQ(line_count, 3);
    EXPECT_EQ(accessible_lines, lines);
    // The accessible selection reports the lines joined with \n.
    EXPECT_EQ(selection, L"first line\nsecond line\nthird line");
    EXPECT_TRUE(read_only);
    EXPECT_EQ(window_name, L"Notes");
    EXPECT_EQ(caret_lines, (std::vector<std::wstring>{L"second line", L"third line", L"second line"}));
    EXPECT_EQ(after_typing, text);
    // No modal loop may be left running after the viewer closes.
    EXPECT_EQ(win32_test::modal_loops_open(), 0);
  }
}

}  // namespace
