// File streams read through decode channels: formats, lengths, sample values, seeks.
#include "audio_fixtures.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace fixtures;

namespace {

// Checks that file streams opened as float decode channels report the right format, length,
// samples and seek positions. The parameterised test writes a one-second 441 Hz stereo WAV tone,
// converts it through ffmpeg for each FormatCase and opens the result. Lossless formats are
// compared sample by sample with the 16-bit values the WAV holds. Lossy ones are judged by zero
// crossings, level and left/right opposition. A quarter-second seek is then compared with the
// straight decode. The other tests cover 16-bit output, wide and protocol-like file names, the
// error codes of failed opens, bounded format detection, a missing plugin and an engine that was
// never started.
struct FormatCase {
  const char* name;
  const char* ffmpeg_args;  // empty: the WAV itself
  const char* ext;
  bool lossless;
  // The content type BASS_ChannelGetInfo must report for the converted file.
  DWORD ctype;
  // The sample rate the decoder reports; the Opus entry expects 48000 rather than the tone's
  // 44100.
  DWORD freq;
  int seek_slack = 44;  // frames a lossy seek may be off by
};

// One entry per format; ffmpeg converts the test tone with ffmpeg_args into a file with extension
// ext, and seek_slack stays at 44 frames except where an entry gives it.
const FormatCase kFormats[] = {
    {"wav", "", "wav", true, BASS_CTYPE_STREAM_WAV_PCM, 44100},
    {"aiff", "-c:a pcm_s16be", "aiff", true, BASS_CTYPE_STREAM_AIFF, 44100},
    {"flac", "-c:a flac", "flac", true, BASS_CTYPE_STREAM_FLAC, 44100},
    {"alac", "-c:a alac", "m4a", true, BASS_CTYPE_STREAM_ALAC, 44100},
    {"wavpack", "-c:a wavpack", "wv", true, BASS_CTYPE_STREAM_WV, 44100},
    {"mp3", "-c:a libmp3lame -b:a 192k", "mp3", false, BASS_CTYPE_STREAM_MP3, 44100},
    {"mp2", "-c:a mp2 -b:a 256k", "mp2", false, BASS_CTYPE_STREAM_MP2, 44100},
    // Ogg stamps only the last packet of a page: a seek may land one block away.
    {"vorbis", "-c:a libvorbis -q:a 6", "ogg", false, BASS_CTYPE_STREAM_VORBIS, 44100, 2048},
    {"opus", "-c:a libopus -b:a 160k", "opus", false, BASS_CTYPE_STREAM_OPUS, 48000},
    {"aac", "-c:a aac -b:a 192k", "m4a", false, BASS_CTYPE_STREAM_MP4, 44100},
    {"wma", "-c:a wmav2 -b:a 192k", "wma", false, BASS_CTYPE_STREAM_WMA, 44100},
};

constexpr int kRate = 44100;
constexpr double kSeconds = 1.0;
constexpr double kHz = 441.0;  // exactly 100 frames a period at 44.1 kHz

// The float value a lossless decode should give: the tone quantised as write_tone_wav does (times
// 32767, rounded), then divided by 32768. For example, a peak of 0.5 becomes 16384, which gives
// exactly 0.5.
float expected16(int64_t frame, int channel) {
  return static_cast<int16_t>(std::lrint(tone_sample(frame, channel, kRate, kHz, 0.5) * 32767.0)) /
         32768.0f;
}

// Counts sign changes of the left channel only, by stepping two floats at a time through
// interleaved stereo, so `from` must be even.
int zero_crossings(const std::vector<float>& pcm, size_t from, size_t to) {
  int n = 0;
  for (size_t i = from + 2; i < to; i += 2)
    if ((pcm[i - 2] < 0) != (pcm[i] < 0)) ++n;
  return n;
}

class DecodeFormats : public EngineTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(DecodeFormats, LengthInfoSamplesAndSeek) {
  const FormatCase& fc = GetParam();
  std::string wav = dir_.file("tone.wav");
  write_tone_wav(wav, kRate, 2, kSeconds, kHz, 0.5);
  std::string path = wav;
  // An empty argument string means the WAV itself is opened, with no conversion.
  if (*fc.ffmpeg_args) {
    path = dir_.file(std::string("tone.") + fc.ext);
    ASSERT_TRUE(ffmpeg(wav, fc.ffmpeg_args, path)) << fc.name;
  }
  HSTREAM h = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(h, 0u) << fc.name << " error " << BASS_ErrorGetCode();

  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.freq, fc.freq);
  EXPECT_EQ(info.chans, 2u);
  EXPECT_EQ(info.ctype, fc.ctype);
  EXPECT_TRUE(info.flags & BASS_SAMPLE_FLOAT);
  EXPECT_TRUE(info.flags & BASS_STREAM_DECODE);

  QWORD len = BASS_ChannelGetLength(h, BASS_POS_BYTE);
  ASSERT_NE(len, QWORD(-1));
  double secs = seconds_of(h, len);
  // Lossless: 44100 frames times 2 channels times 4 bytes of float gives exactly 352800 bytes.
  if (fc.lossless)
    EXPECT_EQ(len, QWORD(kRate * kSeconds) * 2 * 4);
  else
    EXPECT_NEAR(secs, kSeconds, 0.06) << fc.name;

  std::vector<float> pcm = decode_all(h);
  // Once the whole stream has been read, any further read fails with BASS_ERROR_ENDED.
  EXPECT_EQ(BASS_ChannelGetData(h, pcm.data(), 64 | BASS_DATA_FLOAT), DWORD(-1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  size_t frames = pcm.size() / 2;
  // Stereo float is 8 bytes per frame, so the position after the full decode is the frame count
  // times 8.
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(frames) * 8);
  if (fc.lossless) {
    ASSERT_EQ(frames, size_t(kRate * kSeconds));
    // A stride of 97 frames lands at many phases of the 100-frame period.
    for (size_t i = 0; i < frames; i += 97) {
      ASSERT_NEAR(pcm[i * 2], expected16(i, 0), 1e-4) << fc.name << " frame " << i;
      ASSERT_NEAR(pcm[i * 2 + 1], expected16(i, 1), 1e-4) << fc.name << " frame " << i;
    }
  } else {
    EXPECT_NEAR(frames / double(info.freq), kSeconds, 0.06) << fc.name;
    // A 441 Hz tone crosses zero 441 times in half a second, left and right opposite.
    size_t a = frames / 4 * 2, b = a + info.freq;  // 0.5 s of interleaved stereo
    int crossings = zero_crossings(pcm, a, b);
    EXPECT_NEAR(crossings, 441, 4) << fc.name;
    double energy = 0, sum = 0;
    for (size_t i = a; i < b; i += 2) {
      energy += pcm[i] * pcm[i];
      // The right channel is the inverted left, so L+R stays near zero when the decoder keeps the
      // channels apart.
      sum += std::fabs(pcm[i] + pcm[i + 1]);
    }
    double rms = std::sqrt(energy / ((b - a) / 2));
    // A sine of amplitude 0.5 has an RMS of 0.5/√2, about 0.354.
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.05) << fc.name;
    EXPECT_LT(sum / ((b - a) / 2), 0.05) << fc.name;
  }

  // Seek to a quarter second: the position is exact, and lossless data continues there.
  QWORD target = BASS_ChannelSeconds2Bytes(h, 0.25);
  ASSERT_TRUE(BASS_ChannelSetPosition(h, target, BASS_POS_BYTE)) << fc.name;
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), target);
  std::vector<float> after(2000);
  // 8000 bytes is 1000 stereo float frames, which is 2000 floats.
  DWORD got = BASS_ChannelGetData(h, after.data(), 8000 | BASS_DATA_FLOAT);
  ASSERT_EQ(got, 8000u) << fc.name;
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), target + 8000);
  // The straight decode must hold the 1000 compared frames plus the lag window on both sides past
  // the seek point, where target/4 is the float index of that point.
  ASSERT_GT(pcm.size(), size_t(target / 4 + 2 * (1000 + 2 * fc.seek_slack + 16)));
  if (fc.lossless) {
    int64_t first = target / 8;
    for (int i = 0; i < 1000; i += 7) ASSERT_NEAR(after[i * 2], expected16(first + i, 0), 1e-4);
  } else {
    // Lossy data after the seek is the data a straight decode gave at that frame
    // (formats with coarse time stamps may be off by well under a millisecond).
    int64_t first = target / 8;
    int best_lag = 0;
    double best = 1e9;
    int slack = fc.seek_slack;
    // Tries every lag up to slack+8 frames either way and keeps the one whose 1000 left samples
    // have the least squared difference from the straight decode.
    for (int lag = -slack - 8; lag <= slack + 8; ++lag) {
      double err = 0;
      for (int i = 0; i < 1000; ++i) {
        double d = after[i * 2] - pcm[(first + lag + i) * 2];
        err += d * d;
      }
      if (err < best) {
        best = err;
        best_lag = lag;
      }
    }
    EXPECT_LT(best, 1e-3) << fc.name;
    EXPECT_LE(std::abs(best_lag), slack) << fc.name;
  }
  EXPECT_TRUE(BASS_StreamFree(h));
}

INSTANTIATE_TEST_SUITE_P(Formats, DecodeFormats, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

// Without BASS_SAMPLE_FLOAT the data is int16. Mono 22050 Hz for 0.5 s is 11025 frames of 2 bytes
// each.
TEST_F(EngineTest, SixteenBitStreamGivesTheFileSamples) {
  std::string wav = dir_.file("mono.wav");
  write_tone_wav(wav, 22050, 1, 0.5, kHz, 0.25);
  HSTREAM h = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(BASS_ChannelGetLength(h, BASS_POS_BYTE), QWORD(11025 * 2));
  EXPECT_DOUBLE_EQ(BASS_ChannelBytes2Seconds(h, 11025 * 2), 0.5);
  // 0.25 s is 5512.5 frames, which the library must round up to 5513 frames, or 11026 bytes.
  EXPECT_EQ(BASS_ChannelSeconds2Bytes(h, 0.25), QWORD(5513 * 2));
  std::vector<int16_t> pcm(11025);
  ASSERT_EQ(BASS_ChannelGetData(h, pcm.data(), 11025 * 2), DWORD(11025 * 2));
  for (int i = 0; i < 11025; i += 11)
    ASSERT_EQ(pcm[i], static_cast<int16_t>(std::lrint(tone_sample(i, 0, 22050, kHz, 0.25) * 32767.0)));
}

TEST_F(EngineTest, WideFileNamesAreAccepted) {
  std::string wav = dir_.file("caf\xC3\xA9.wav");
  write_tone_wav(wav, kRate, 2, 0.1);
  std::wstring wide = L"";
  // The directory prefix is widened byte by byte, which matches the name on disk only while that
  // path is ASCII. The é is then added as one wide character, matching the UTF-8 name the file was
  // written under.
  for (char c : dir_.file("caf")) wide += static_cast<wchar_t>(static_cast<unsigned char>(c));
  wide += L"\u00e9.wav";
  HSTREAM h = BASS_StreamCreateFile(FALSE, wide.c_str(), 0, 0,
                                    BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_UNICODE);
  EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
}

TEST_F(EngineTest, FileNamesThatLookLikeProtocolsAreOpenedAsFiles) {
  // A file called "http:song.wav" in the current folder is that file, not a URL.
  write_tone_wav(dir_.file("http:song.wav"), kRate, 2, 0.1);
  // The folder is the test directory. The working directory is restored before the handle is
  // checked, so that later tests keep theirs.
  const std::string folder = dir_.file("");
  char before[4096];
  ASSERT_NE(getcwd(before, sizeof before), nullptr);
  ASSERT_EQ(chdir(folder.c_str()), 0);
  HSTREAM h = BASS_StreamCreateFile(FALSE, "http:song.wav", 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  EXPECT_EQ(chdir(before), 0);
  EXPECT_NE(h, 0u) << BASS_ErrorGetCode();
}

struct OpenFailure {
  const char* name;
  const char* content;  // null: no file at all
  int error;
};

class OpenFailures : public EngineTest, public ::testing::WithParamInterface<OpenFailure> {};

TEST_P(OpenFailures, GiveTheErrorCode) {
  std::string path = dir_.file("input.bin");
  // A null content creates no file; an empty string creates an empty file.
  if (GetParam().content) std::ofstream(path) << GetParam().content;
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenFailures,
    ::testing::Values(OpenFailure{"missing", nullptr, BASS_ERROR_FILEOPEN},
                      OpenFailure{"text", "just some words, no audio here at all\n", BASS_ERROR_FILEFORM},
                      OpenFailure{"empty", "", BASS_ERROR_FILEFORM}),
    [](const auto& info) { return std::string(info.param.name); });

// An ID3v2.4 tag holding one picture frame of `picture_bytes`.
std::string id3_picture_tag(size_t picture_bytes) {
  // ID3v2.4 synchsafe integer: 7 bits in each of four bytes. For example, 200 becomes 0, 0, 1, 72.
  const auto synchsafe = [](uint32_t v) {
    return std::string{char((v >> 21) & 0x7F), char((v >> 14) & 0x7F), char((v >> 7) & 0x7F), char(v & 0x7F)};
  };
  // A fixed 15-byte prefix of encoding, MIME type and picture type, followed by picture_bytes
  // filler bytes of 0xAB.
  const std::string body = std::string("\0image/jpeg\0\x03\0", 15) + std::string(picture_bytes, '\xAB');
  // Frame header: the APIC id, the synchsafe size of the body and two zero flag bytes.
  const std::string frame = "APIC" + synchsafe(uint32_t(body.size())) + std::string(2, '\0') + body;
  // Tag header: "ID3", version 4.0, no flags and the synchsafe size of the one frame.
  return std::string("ID3\x04\0\0", 6) + synchsafe(uint32_t(frame.size())) + frame;
}

// What a file holds decides, within a bounded read: a sparse 2 GiB "song.mp3" of zeros
// is refused as no format, a FIFO as no file, and a real song behind a large picture
// still opens.
TEST_F(EngineTest, FindingTheFormatReadsABoundedAmount) {
  const std::string sparse = dir_.file("song.mp3");
  const int fd = open(sparse.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  // ftruncate makes a sparse file of 2 GiB that reads as zeros.
  ASSERT_EQ(ftruncate(fd, off_t(2) << 30), 0);
  close(fd);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, sparse.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);

  const std::string fifo = dir_.file("live.mp3");
  // Opening a FIFO must fail with BASS_ERROR_FILEOPEN in both the general creator and the MIDI
  // one.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, fifo.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  EXPECT_EQ(BASS_MIDI_StreamCreateFile(FALSE, fifo.c_str(), 0, 0, BASS_STREAM_DECODE, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

  const std::string wav = dir_.file("t.wav"), plain = dir_.file("plain.mp3"), pictured = dir_.file("pictured.mp3");
  write_tone_wav(wav, kRate, 2, 1.0);
  // -id3v2_version 0 keeps ffmpeg from writing its own ID3v2 tag, so the prepended tag is the only
  // one.
  ASSERT_TRUE(ffmpeg(wav, "-c:a libmp3lame -id3v2_version 0", plain));
  std::ifstream in(plain, std::ios::binary);
  const std::string audio((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The picture is 12 MiB (12 << 20 bytes).
  std::ofstream(pictured, std::ios::binary) << id3_picture_tag(size_t(12) << 20) << audio;
  const HSTREAM h = BASS_StreamCreateFile(FALSE, pictured.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(h, 0u) << BASS_ErrorGetCode();
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(h, BASS_ChannelGetLength(h, BASS_POS_BYTE)), 1.0, 0.1);
  // More than 44100 floats, which is over half a second of stereo.
  EXPECT_GT(decode_all(h).size(), size_t(kRate));
  BASS_StreamFree(h);
}

// Uses no fixture, so no plugins are loaded; BASS_PluginFree(0) frees any that are. FLAC is then
// refused as BASS_ERROR_FILEFORM while the built-in WAV still opens, and loading the plugin by
// path makes FLAC open again.
TEST(Engine, FormatOfAMissingPluginIsUnplayable) {
  TempDir dir;
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  BASS_PluginFree(0);
  std::string wav = dir.file("t.wav"), flac = dir.file("t.flac");
  write_tone_wav(wav, kRate, 2, 0.2);
  ASSERT_TRUE(ffmpeg(wav, "-c:a flac", flac));
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, flac.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEFORM);
  EXPECT_NE(BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  ASSERT_NE(BASS_PluginLoad("/opt/app/lib/bassflac.dll", 0), 0u);
  EXPECT_NE(BASS_StreamCreateFile(FALSE, flac.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  BASS_Free();
}

// Without BASS_Init, stream creation fails with BASS_ERROR_INIT.
TEST(Engine, StreamsNeedAnInitialisedEngine) {
  TempDir dir;
  std::string wav = dir.file("t.wav");
  write_tone_wav(wav, kRate, 2, 0.1);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

}  // namespace
