// Tag lookups over hand-made blocks (name lists, ID3v2 frames in each encoding, header
// lists, stream metadata) and over real tagged files made with ffmpeg.
#include "play_fixture.h"
#include "playback/stream_titles.h"
#include "playback/tags.h"

#include <cstring>

namespace {

using play_test::tone_wav;

// A list of NUL-terminated strings ended by an empty one.
std::string tag_list_of(std::initializer_list<std::string> items) {
  // Each item gets its own closing NUL and one more ends the list, so {"A=1"} becomes A=1, NUL,
  // NUL.
  std::string out;
  for (const auto& i : items) out += i + '\0';
  return out + '\0';
}
const uint8_t* bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Seven bits per byte with the top bit clear, as ID3v2 sizes are written: 257 gives 00 00 02 01.
std::string tag_syncsafe(uint32_t v) {
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
std::string plain(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }

// A frame is its four-character id, the size of its data alone (syncsafe from version 4, plain
// before), two zero flag bytes, then the data.
std::string tag_frame(int version, const std::string& id, const std::string& data) {
  return id + (version >= 4 ? tag_syncsafe(uint32_t(data.size())) : plain(uint32_t(data.size()))) + std::string(2, '\0') +
         data;
}
// The ten-byte header is ID3, the version, a zero revision, flag 0x40 when an extended header is
// given, and the syncsafe size of what follows, so the first frame's size sits at offset 14.
std::string id3v2(int version, const std::string& frames, const std::string& extended = {}) {
  const std::string body = extended + frames;
  return std::string("ID3") + char(version) + '\0' + char(extended.empty() ? 0 : 0x40) + tag_syncsafe(uint32_t(body.size())) +
         body;
}

// ARTISTSORT does not count as ARTIST, while lower-case artist does and beats the later ARTIST. An
// empty value, an absent name and a null list all give empty text.
TEST(TagLookups, NameListsMatchTheWholeNameWithoutCaseAndTheFirstWins) {
  const std::string list = tag_list_of({"ARTISTSORT=Sorted", "artist=Lower", "ARTIST=Later", "TITLE="});
  EXPECT_EQ(find_name_value(bytes(list), "ARTIST"), "Lower");
  EXPECT_EQ(find_name_value(bytes(list), "TITLE"), "");
  EXPECT_EQ(find_name_value(bytes(list), "ALBUM"), "");
  EXPECT_EQ(find_name_value(nullptr, "ARTIST"), "");
}

// The first byte picks the encoding. 0 is Latin-1 and 3 is UTF-8, both with trailing zeros cut. 1
// is UTF-16 with its mark deciding the byte order, and 2 is UTF-16 big-endian without a mark.
// Results are UTF-8, and a too-short body or an unknown encoding gives empty text.
TEST(TagLookups, Id3v2FramesDecodeEveryEncoding) {
  struct Case {
    const char* what;
    std::string data;
    std::string expected;
  } cases[] = {
      {"latin-1, trailing zeros", std::string("\0Caf\xE9\0\0", 7), "Caf\xC3\xA9"},
      {"UTF-16 FF FE little-endian", std::string("\x01\xFF\xFEH\0i\0\0\0", 9), "Hi"},
      {"UTF-16 FE FF big-endian", std::string("\x01\xFE\xFF\0H\0i", 7), "Hi"},
      {"UTF-16 surrogate pair", std::string("\x01\xFF\xFE\x3C\xD8\xB5\xDF", 7), "\xF0\x9F\x8E\xB5"},
      {"UTF-16 with one text byte", std::string("\x01\xFF", 2), ""},
      {"UTF-16BE without mark", std::string("\x02\0O\0k", 5), "Ok"},
      {"UTF-8 keeps inner zeros", std::string("\x03" "a\0b\0", 5), std::string("a\0b", 3)},
      {"unknown encoding", std::string("\x07text", 5), ""},
      {"encoding byte alone", std::string("\x03", 1), ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(decode_id3_text_frame(c.data.data(), c.data.size()), c.expected) << c.what;

  // A COMM body is the encoding byte, a three-letter language, a terminated description, then the
  // text the lookup returns. In the UTF-16 one, the empty description is a mark and two zeros.
  const std::string comment = tag_frame(3, "COMM", std::string("\0eng\0Live", 9));
  const std::string utf16_comment = tag_frame(3, "COMM", std::string("\x01" "eng\xFF\xFE\0\0\xFF\xFEL\0i\0", 14));
  const std::string tag = id3v2(3, tag_frame(3, "TIT2", std::string("\0Song", 5)) + comment);
  EXPECT_EQ(find_id3v2_frame(bytes(tag), "TIT2"), "Song");
  EXPECT_EQ(find_id3v2_frame(bytes(tag), "COMM"), "Live");
  EXPECT_EQ(find_id3v2_frame(bytes(id3v2(3, utf16_comment)), "COMM"), "Li");
  EXPECT_EQ(find_id3v2_frame(bytes(tag), "TPE1"), "");
}

TEST(TagLookups, Id3v2SizesFollowTheVersionAndBadTagsFindNothing) {
  // 00 00 02 01 is 257 bytes in a 2.4 tag and 513 in a 2.3 tag.
  const std::string text = std::string("\0", 1) + std::string(256, 'x');
  const std::string v4 = id3v2(4, tag_frame(4, "TPE1", text) + tag_frame(4, "TIT2", std::string("\0Four", 5)));
  // After the ten-byte header and the four-byte id come the first frame's size bytes.
  EXPECT_EQ(v4.substr(14, 4), std::string("\0\0\x02\x01", 4));
  EXPECT_EQ(find_id3v2_frame(bytes(v4), "TIT2"), "Four");
  std::string v3 = v4;
  v3[3] = 3;  // the same bytes read as a 2.3 size run past the tag
  EXPECT_EQ(find_id3v2_frame(bytes(v3), "TIT2"), "");

  // Extended headers: below version 4 the size excludes its own four bytes.
  const std::string title = tag_frame(3, "TIT2", std::string("\0Ext", 4));
  // At version 3 the size 6 counts only the six bytes after it, so ten bytes precede the first
  // frame.
  EXPECT_EQ(find_id3v2_frame(bytes(id3v2(3, title, plain(6) + std::string(6, '\0'))), "TIT2"), "Ext");
  // At version 4 the size 6 includes its own four bytes, so only two more follow.
  EXPECT_EQ(find_id3v2_frame(bytes(id3v2(4, tag_frame(4, "TIT2", std::string("\0Ext", 4)), tag_syncsafe(6) + std::string(2, '\0'))),
                             "TIT2"),
            "Ext");

  std::string wrong = id3v2(3, title);
  wrong[0] = 'X';
  EXPECT_EQ(find_id3v2_frame(bytes(wrong), "TIT2"), "");
  // A frame of size 0 ends the walk, so the title after it is never reached; zero padding does the
  // same.
  const std::string zero_size = id3v2(3, "TPE1" + plain(0) + std::string(2, '\0') + title);
  EXPECT_EQ(find_id3v2_frame(bytes(zero_size), "TIT2"), "");
  const std::string padded = id3v2(3, std::string(20, '\0') + title);
  EXPECT_EQ(find_id3v2_frame(bytes(padded), "TIT2"), "");
}

// Names match without case. Spaces after the colon and a trailing CR are trimmed, and an entry
// holding a newline is split into two lines.
TEST(TagLookups, HeadersAndQuotedFields) {
  const std::string icy = tag_list_of({"ICY 200 OK", "icy-name:   Station One\r", "icy-br:", "icy-genre:Jazz\nicy-url:u"});
  EXPECT_EQ(find_header_value(bytes(icy), "icy-name"), "Station One");
  EXPECT_EQ(find_header_value(bytes(icy), "ICY-URL"), "u");
  EXPECT_EQ(find_header_value(bytes(icy), "icy-br"), "");  // the first matching line decides
  EXPECT_EQ(find_header_value(bytes(icy), "icy-description"), "");

  // Values may sit in single or double quotes, and an inner quote followed by more text does not
  // end one. A missing closing quote gives empty text, and the field name must match case exactly.
  struct Case {
    const char* metadata;
    std::string expected;
  } cases[] = {
      {"StreamTitle='It's Me - Song';StreamUrl='x';", "It's Me - Song"},
      {"StreamTitle='Ends here'", "Ends here"},
      {"StreamTitle=\"Double\";", "Double"},
      {"StreamTitle=\"Open", ""},
      {"streamtitle='case';", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extract_quoted_field(c.metadata, "StreamTitle"), c.expected) << c.metadata;
}

TEST(StreamTitles, SplitsAndDisplayTexts) {
  struct Case {
    std::string text, artist, title;
  } cases[] = {
      {"Band - text=\"Song\" song_spot=\"M\"", "Band", "Song"},
      {"song_spot=\"T\" title=\"Tune\" artist=\"Singer\"", "Singer", "Tune"},
      {"artist=\"Singer\" title=\"Tune\"", "Singer", "Tune"},
      {"artist=\"Only\"", "", "artist=\"Only\""},
      {"one - two - three", "one", "two - three"},
      {"Artist - ", "Artist", ""},
      {"Plain", "", "Plain"},
  };
  // Both outputs start as stale, so every case shows they are written, even to empty text.
  for (const auto& c : cases) {
    std::string artist = "stale", title = "stale";
    split_stream_title(c.text, artist, title);
    EXPECT_EQ(artist, c.artist) << c.text;
    EXPECT_EQ(title, c.title) << c.text;
  }
}

class TaggedFileTest : public play_test::SpokenPlayTest {
 protected:
  // An MP3 made by ffmpeg with the given tag options.
  std::wstring mp3(const std::wstring& name, const std::string& options) {
    const std::wstring wav = write(name + L".wav", tone_wav(0.5));
    const std::wstring out = at(name);
    const std::string command = "ffmpeg -loglevel error -y -i '" + win32::wstring_to_utf8(wav) + "' -c:a libmp3lame " +
                                options + " '" + win32::wstring_to_utf8(out) + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return out;
  }
};

// A lower-case name still finds the title, YEAR comes from the year frame, and channel 0 gives
// empty text.
TEST_F(TaggedFileTest, TagsOfARealFileFollowTheLookupOrder) {
  g_playlist = {mp3(L"v23.mp3", "-id3v2_version 3 -metadata title=Tune -metadata artist=Band -metadata date=1999")};
  play_index(0, true);
  ASSERT_NE(tag_channel(), 0u);
  EXPECT_EQ(get_tag(tag_channel(), "title"), "Tune");
  EXPECT_EQ(get_tag(tag_channel(), "ARTIST"), "Band");
  EXPECT_EQ(get_tag(tag_channel(), "YEAR"), "1999");
  EXPECT_EQ(get_tag(tag_channel(), "DATE"), "");  // a 2.3 tag has TYER, not TDRC
  EXPECT_EQ(get_tag(0, "TITLE"), "");
}

TEST_F(TaggedFileTest, TheTrackChangeSaysArtistAndTitleThenID3v1ThenTheFileName) {
  g_speak_track_change = true;
  const std::wstring bare = mp3(L"bare.mp3", "-id3v2_version 0 -map_metadata -1");
  // ID3v1 only, with a title and an empty artist: the title alone is said.
  std::string record = "TAG" + std::string("Old Song", 8) + std::string(22, ' ') + std::string(95, '\0');
  record[127] = char(255);
  std::string audio;
  {
    std::ifstream in(win32::wstring_to_utf8(bare), std::ios::binary);
    audio.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The record goes after the bare file's audio, at the end where ID3v1 lives.
  g_playlist = {mp3(L"both.mp3", "-metadata title=Tune -metadata artist=Band"), write(L"v1.mp3", audio + record),
                bare};
  std::string said;
  // spoken() keeps everything said so far, so after the third play it holds each announcement in
  // order, each one after a stop.
  for (int i = 0; i < 3; ++i) {
    play_index(i, true);
    said = spoken();
  }
  EXPECT_EQ(said, "stop\nsay!\tBand - Tune\nstop\nsay!\tOld Song\nstop\nsay!\tbare.mp3\n");
}

}  // namespace
