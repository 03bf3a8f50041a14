// Tag blocks in the library's layouts, from files tagged by the ffmpeg program; and
// MIDI streams through the SoundFont, with lengths from the file's tempo map.
#include "audio_fixtures.h"

using namespace fixtures;

namespace {

// Walks a list of strings, each ending in a NUL, with an empty string closing the list. A null
// list gives an empty vector.
std::vector<std::string> split_list(const char* list) {
  std::vector<std::string> out;
  for (; list && *list; list += std::strlen(list) + 1) out.push_back(list);
  return out;
}

bool has(const std::vector<std::string>& list, const std::string& entry) {
  return std::find(list.begin(), list.end(), entry) != list.end();
}

class Tags : public EngineTest {
 protected:
  // Every call overwrites the same src.wav, then has ffmpeg encode it with args into name. If
  // ffmpeg fails, the test only records the failure here; the stream handle then comes back 0 and
  // the caller's ASSERT_NE stops the test.
  HSTREAM tagged(const std::string& name, const std::string& args) {
    std::string wav = dir_.file("src.wav");
    write_tone_wav(wav, 44100, 2, 0.3);
    std::string out = dir_.file(name);
    EXPECT_TRUE(ffmpeg(wav, args, out)) << name;
    return BASS_StreamCreateFile(FALSE, out.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  }
};

TEST_F(Tags, Id3v1RecordAndWholeId3v2Tag) {
  HSTREAM h = tagged("t.mp3", "-c:a libmp3lame -id3v2_version 3 -write_id3v1 1 "
                              "-metadata title=Song -metadata artist=Band");
  ASSERT_NE(h, 0u);
  const char* v1 = BASS_ChannelGetTags(h, BASS_TAG_ID3);
  ASSERT_NE(v1, nullptr);
  // ID3v1 is a fixed record: "TAG", then a 30-byte title at offset 3 and a 30-byte artist at
  // offset 33. Both are padded with zeros, so reading them as C strings ends at the padding.
  EXPECT_EQ(std::string(v1, 3), "TAG");
  EXPECT_EQ(std::string(v1 + 3), "Song");
  EXPECT_EQ(std::string(v1 + 33), "Band");
  const auto* v2 = reinterpret_cast<const unsigned char*>(BASS_ChannelGetTags(h, BASS_TAG_ID3V2));
  ASSERT_NE(v2, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v2), 3), "ID3");
  EXPECT_EQ(v2[3], 3);
  // The ID3v2 tag size is a synchsafe integer: four bytes of 7 bits each, counting what follows
  // the 10-byte header. For example, bytes 0, 0, 2, 1 give 2 << 7 | 1 = 257, plus 10 = 267 bytes
  // in all.
  size_t size = (v2[6] << 21 | v2[7] << 14 | v2[8] << 7 | v2[9]) + 10;
  std::string whole(reinterpret_cast<const char*>(v2), size);
  EXPECT_NE(whole.find("TIT2"), std::string::npos);
  EXPECT_NE(whole.find("Song"), std::string::npos);
  // An MP3 carries no tags of the OGG kind, so that request gives null.
  EXPECT_EQ(BASS_ChannelGetTags(h, BASS_TAG_OGG), nullptr);
}

struct ListCase {
  const char* name;
  const char* file;
  const char* args;
  DWORD kind;
  std::vector<std::string> entries;
};

// Each case picks a file name, ffmpeg arguments, a tag kind and the name=value entries that the
// list must contain. Entries not in the case are allowed.
class TagLists : public Tags, public ::testing::WithParamInterface<ListCase> {};

TEST_P(TagLists, AreNameValueLists) {
  const ListCase& c = GetParam();
  HSTREAM h = tagged(c.file, c.args);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  std::vector<std::string> list = split_list(BASS_ChannelGetTags(h, c.kind));
  for (const std::string& e : c.entries) EXPECT_TRUE(has(list, e)) << c.name << ": " << e;
}

// The case's name becomes the test name, so every name must be unique and usable as an identifier.
INSTANTIATE_TEST_SUITE_P(
    Kinds, TagLists,
    ::testing::Values(
        ListCase{"flac_chapters", "t.flac",
                 "-c:a flac -metadata TITLE=Talk -metadata CHAPTER000=00:00:00.000 "
                 "-metadata CHAPTER000NAME=Intro",
                 BASS_TAG_OGG, {"TITLE=Talk", "CHAPTER000=00:00:00.000", "CHAPTER000NAME=Intro"}},
        ListCase{"vorbis", "t.ogg", "-c:a libvorbis -metadata ARTIST=Band -metadata TITLE=Song",
                 BASS_TAG_OGG, {"ARTIST=Band", "TITLE=Song"}},
        ListCase{"opus", "t.opus", "-c:a libopus -metadata TITLE=Song", BASS_TAG_OGG, {"TITLE=Song"}},
        ListCase{"mp4", "t.m4a", "-c:a aac -metadata title=Song -metadata artist=Band", BASS_TAG_MP4,
                 {"title=Song", "artist=Band"}},
        ListCase{"riff", "t.wav", "-c:a pcm_s16le -metadata title=Song -metadata artist=Band",
                 BASS_TAG_RIFF_INFO, {"INAM=Song", "IART=Band"}},
        ListCase{"ape", "t.wv", "-c:a wavpack -metadata title=Song", BASS_TAG_APE, {"title=Song"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A two-second MIDI file: one second at 120 bpm, then one at 60 bpm.
void write_midi(const std::string& path) {
  // Events are appended as raw bytes, each starting with its delta time. The track chunk length is
  // written only after the whole track is built.
  std::string track;
  auto ev = [&](std::initializer_list<int> bytes) {
    for (int b : bytes) track += static_cast<char>(b);
  };
  ev({0x00, 0xFF, 0x51, 0x03, 0x07, 0xA1, 0x20});  // 500000 us a beat
  ev({0x00, 0xC0, 0x00});
  ev({0x00, 0x90, 60, 100});
  ev({0x87, 0x40, 0x80, 60, 0});                    // 960 ticks later (1 s)
  ev({0x00, 0xFF, 0x51, 0x03, 0x0F, 0x42, 0x40});  // 1000000 us a beat
  ev({0x00, 0x90, 64, 100});
  ev({0x83, 0x60, 0x80, 64, 0});                    // 480 ticks (1 s)
  ev({0x00, 0xFF, 0x2F, 0x00});
  std::ofstream f(path, std::ios::binary);
  f.write("MThd\0\0\0\x06\0\0\0\x01\x01\xE0", 14);  // format 0, one track, 480 ticks a beat
  f.write("MTrk", 4);
  uint32_t n = static_cast<uint32_t>(track.size());
  // A MIDI chunk length is big-endian, so the most significant byte is written first.
  char len[4] = {char(n >> 24), char(n >> 16), char(n >> 8), char(n)};
  f.write(len, 4);
  // Streaming a std::string writes size() bytes, so the zero bytes inside the track are kept.
  f << track;
}

TEST_F(Tags, MidiLengthFollowsTheTempoMapAndPlaysThroughTheSoundFont) {
  std::string mid = dir_.file("song.mid");
  write_midi(mid);
  // A SoundFont is loaded from the system path. Without it the test stops here.
  HSOUNDFONT font = BASS_MIDI_FontInit("/usr/share/sounds/sf2/FluidR3_GM.sf2", 0);
  ASSERT_NE(font, 0u);
  BASS_MIDI_FONT def{font, -1, 0};
  // Stream 0 sets the default fonts, which both streams opened in the loop rely on.
  ASSERT_TRUE(BASS_MIDI_StreamSetFonts(0, &def, 1));
  // The first pass uses the MIDI-specific opener with sinc interpolation. The second pass uses the
  // generic file opener, which must still give a MIDI stream.
  for (int api = 0; api < 2; ++api) {
    HSTREAM h = api ? BASS_StreamCreateFile(FALSE, mid.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT)
                    : BASS_MIDI_StreamCreateFile(FALSE, mid.c_str(), 0, 0,
                                                 BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_MIDI_SINCINTER, 44100);
    ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
    BASS_CHANNELINFO info{};
    ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
    EXPECT_EQ(info.ctype, DWORD(BASS_CTYPE_STREAM_MIDI));
    QWORD len = BASS_ChannelGetLength(h, BASS_POS_BYTE);
    // At 480 ticks a beat, 960 ticks at 0.5 s a beat and 480 ticks at 1 s a beat are one second
    // each. The two seconds come only from reading both tempo events.
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, len), 2.0, 1e-3);
    std::vector<float> first(22050 * 2);
    // 22050 frames x 8 bytes is the first half second, when the first note is already sounding.
    ASSERT_EQ(BASS_ChannelGetData(h, first.data(), 22050 * 8), DWORD(22050 * 8));
    double peak = 0;
    for (float v : first) peak = std::max<double>(peak, std::fabs(v));
    EXPECT_GT(peak, 0.01) << "the first note sounds";
    ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 1.5), BASS_POS_BYTE));
    EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE)), 1.5, 1e-3);
    std::vector<float> pcm = decode_all(h);
    // After seeking to 1.5 s, half a second is left: float count / 2 channels / 44100 gives
    // seconds.
    EXPECT_NEAR(pcm.size() / 2 / 44100.0, 0.5, 1e-3);
    BASS_StreamFree(h);
  }
  EXPECT_TRUE(BASS_MIDI_FontFree(font));
}

}  // namespace
