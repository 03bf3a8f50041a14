// Chapters of real files made here (FLAC and Ogg Vorbis with CHAPTER comments, an MP3
// with ID3v2 CHAP frames) through the real main window: the chapter unit, Left and
// Right landing on chapter starts and saying them, and a file without chapters.
#include "speech_keys_fixture.h"

#include "core/player_state.h"
#include "core/settings.h"
#include "playback/chapters.h"
#include "playback/play_entry.h"
#include "playback/seek_units.h"
#include "playback/transport.h"

#include <cmath>

namespace {

using main_window_test::SpeechKeysTest;

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string syncsafe(uint32_t v) {
  return {char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
}
std::string frame(const std::string& id, const std::string& data) {
  return id + be32(uint32_t(data.size())) + std::string(2, '\0') + data;
}
// A CHAP frame; an empty title leaves out the TIT2 sub-frame.
std::string chap(const std::string& element, uint32_t start_ms, const std::string& title) {
  std::string data = element + '\0' + be32(start_ms) + be32(start_ms + 1000) + be32(0xFFFFFFFF) + be32(0xFFFFFFFF);
  if (!title.empty()) data += frame("TIT2", '\0' + title);
  return frame("CHAP", data);
}

struct Chaptered {
  const char* what;
  std::wstring path;
  double starts[3];
  std::string titles[3];  // as spoken
};

class ChapterKeys : public SpeechKeysTest {
 protected:
  void TearDown() override {
    g_current_seek_unit = 1;
    SpeechKeysTest::TearDown();
  }
  // Vorbis comments for chapters at `starts` named `names`.
  static std::string vorbis_chapters(const std::vector<std::pair<std::string, std::string>>& chapters) {
    std::string out;
    for (size_t i = 0; i < chapters.size(); ++i) {
      char number[24];
      std::snprintf(number, sizeof number, "%03zu", i + 1);
      out += " -metadata CHAPTER" + std::string(number) + "=" + chapters[i].first;
      if (!chapters[i].second.empty()) out += " -metadata 'CHAPTER" + std::string(number) + "NAME=" + chapters[i].second + "'";
    }
    return out;
  }
  std::wstring vorbis_ogg(const std::string& name, double seconds, const std::string& metadata) {
    ffmpeg("-f lavfi -i anullsrc=r=22050:cl=mono -t " + std::to_string(seconds) + metadata + " -c:a libvorbis '" +
           path_of(name) + "'");
    return (root / name).wstring();
  }
  std::wstring chaptered_mp3(const std::string& name, double seconds, const std::string& frames) {
    ffmpeg("-f lavfi -i anullsrc=r=22050:cl=mono -t " + std::to_string(seconds) +
           " -map_metadata -1 -id3v2_version 0 -c:a libmp3lame -b:a 32k '" + path_of(name + ".bare.mp3") + "'");
    const std::string tag = std::string("ID3\3\0\0", 6) + syncsafe(uint32_t(frames.size())) + frames;
    return write(name, tag + test_files::read_text(path_of(name + ".bare.mp3")));
  }
  void open_paused(const std::wstring& path) {
    g_playlist = {path};
    play_index(0, true);
    ASSERT_NE(g_output_stream, 0u);
    pause_playback();
  }
  double position() { return current_position_seconds(); }
};

TEST_F(ChapterKeys, LeftAndRightGoFromChapterToChapterAndSayWhichInEveryFormat) {
  const std::string three = vorbis_chapters({{"00:00:00.000", "Intro"}, {"00:00:20.000", "Part two"}, {"0:40", "Outro"}});
  const Chaptered files[] = {
      {"FLAC", silent_flac("book.flac", 60, three), {0, 20, 40}, {"Intro", "Part two", "Outro"}},
      {"Ogg Vorbis, the first chapter late",
       vorbis_ogg("book.ogg", 60, vorbis_chapters({{"2", "Opening"}, {"00:00:20.000", "Part two"}, {"40.0", ""}})),
       {2, 20, 40},
       {"Opening", "Part two", "Chapter 3"}},
      // Out of time order, and the third one read has no title: sorted, it comes first.
      {"MP3 with CHAP frames",
       chaptered_mp3("book.mp3", 60, chap("b", 20000, "Part two") + chap("c", 40000, "Outro") + chap("a", 0, "")),
       {0, 20, 40},
       {"Chapter 3", "Part two", "Outro"}},
  };
  for (const Chaptered& f : files) {
    SCOPED_TRACE(f.what);
    open_paused(f.path);
    ASSERT_EQ(g_chapters.size(), 3u);
    const auto said = [&](int i) { return interrupting("Chapter " + std::to_string(i + 1) + ": " + f.titles[i]); };
    // The chapter unit is offered now that the file has chapters.
    EXPECT_EQ(say_after(VK_OEM_PERIOD), interrupting("1 chapter"));
    struct Step {
      double from;  // negative: where the step before left it
      int key;
      std::string text;
      double lands;
    } steps[] = {
        {f.starts[0], VK_RIGHT, said(1), f.starts[1]},
        {-1, VK_RIGHT, said(2), f.starts[2]},
        {-1, VK_RIGHT, "", f.starts[2]},                     // no chapter after the last
        {-1, VK_LEFT, said(1), f.starts[1]},                 // at a chapter's start: the one before
        {f.starts[1] + 3.5, VK_LEFT, said(1), f.starts[1]},  // well into it: its own start
        {f.starts[1] + 2.5, VK_LEFT, said(0), f.starts[0]},
        {f.starts[0] + 1, VK_LEFT, interrupting("Beginning"), 0},
        {f.starts[1] - 0.4, VK_RIGHT, said(2), f.starts[2]},  // one starting within half a second is passed
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(testing::Message() << "from " << s.from << (s.key == VK_LEFT ? " left" : " right"));
      if (s.from >= 0) seek_absolute(s.from);
      EXPECT_EQ(say_after(s.key), s.text);
      EXPECT_NEAR(position(), s.lands, 0.3);
    }
    if (f.starts[0] > 0) {  // before the first chapter: back to the start, silently
      seek_absolute(f.starts[0] - 1);
      EXPECT_EQ(say_after(VK_LEFT), "");
      EXPECT_NEAR(position(), 0, 0.3);
    }
  }
}

TEST_F(ChapterKeys, VorbisChaptersKeepTheirNumberOrderWhenTheTimesDoNot) {
  open_paused(silent_flac("order.flac", 700, vorbis_chapters({{"0", "One"}, {"600", "Two"}, {"300", "Three"}})));
  g_current_seek_unit = kChapterSeekUnit;
  seek_absolute(100);
  EXPECT_EQ(say_after(VK_RIGHT), interrupting("Chapter 2: Two"));
  EXPECT_NEAR(position(), 600, 0.3);
  // Back from 600 the walk in number order passes the third chapter (300) too; in French.
  set_language("fr");
  const struct {
    std::string said;
    double lands;
  } back[] = {{"Chapitre 3: Three", 300}, {"Chapitre 1: One", 0}, {"D\u00e9but", 0}};
  for (const auto& b : back) {
    EXPECT_EQ(say_after(VK_LEFT), interrupting(b.said));
    EXPECT_NEAR(position(), b.lands, 0.3);
  }
}

TEST_F(ChapterKeys, AFileWithoutChaptersDoesNothingAndSaysNothing) {
  open_paused(silent_flac("book.flac", 60, vorbis_chapters({{"0", "One"}, {"20", "Two"}})));
  ASSERT_EQ(g_chapters.size(), 2u);
  g_current_seek_unit = kChapterSeekUnit;
  // The next file has none: the unit stays current but Left and Right do nothing.
  open_paused(silent_flac("plain.flac", 60));
  EXPECT_TRUE(g_chapters.empty());
  seek_absolute(10);
  for (int key : {VK_RIGHT, VK_LEFT}) {
    EXPECT_EQ(say_after(key), "");
    EXPECT_NEAR(position(), 10, 0.3);
  }
  EXPECT_EQ(say_after(VK_OEM_PERIOD), interrupting("5 seconds"));
}

}  // namespace
