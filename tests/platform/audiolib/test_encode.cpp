// Encoders: files checked with ffprobe and decoded again, the place of the tap in
// the chain, and the file's end when the encoder or its channel goes.
#include "platform/audiolib/bass_fx.h"
#include "platform/audiolib/bassenc.h"
#include "signal_measure.h"

#include <climits>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

using namespace fixtures;
using namespace measure;

namespace {

// Every derived count below rests on this rate: kEncodeRate / 2 is half a second of frames, 22050,
// and kEncodeRate * 3 / 2 is 1.5 seconds, 66150.
constexpr int kEncodeRate = 44100;
// At 44100 Hz this tone has exactly 100 samples per period.
constexpr double kEncodeHz = 441.0;

// Picks which BASS_Encode_*StartFile call start() makes.
enum class Kind { wav, mp3, ogg, flac };

// One format under test; lossless chooses a sample-by-sample comparison of the read-back file, and
// otherwise only length, pitch and level are compared.
struct EncodeCase {
  const char* name;
  Kind kind;
  const wchar_t* options;
  const char* codec;
  const char* bitrate;  // expected ffprobe bit_rate, null when not checked
  bool lossless;
};

// The WAV bit rate is 44100 Hz × 2 channels × 16 bits = 1411200; FLAC's varies with content, so it
// is not checked.
const EncodeCase kCases[] = {
    {"wav", Kind::wav, nullptr, "pcm_s16le", "1411200", true},
    {"mp3_cbr_192", Kind::mp3, L"--preset cbr 192", "mp3", "192000", false},
    {"mp3_cbr_128", Kind::mp3, L"--preset cbr 128", "mp3", "128000", false},
    {"ogg_160", Kind::ogg, L"--bitrate 160", "vorbis", "160000", false},
    {"flac", Kind::flac, nullptr, "flac", nullptr, true},
};

// Every file name is passed wide under BASS_UNICODE; the WAV case ignores options.
HENCODE start(Kind kind, DWORD channel, const wchar_t* options, const std::wstring& path) {
  DWORD flags = BASS_UNICODE;
  switch (kind) {
    case Kind::wav: return BASS_Encode_StartPCMFile(channel, flags, path.c_str());
    case Kind::mp3: return BASS_Encode_MP3_StartFile(channel, options, flags, path.c_str());
    case Kind::ogg: return BASS_Encode_OGG_StartFile(channel, options, flags, path.c_str());
    case Kind::flac: return BASS_Encode_FLAC_StartFile(channel, options, flags, path.c_str());
  }
  // Reached only for a Kind value outside the four enumerators; 0 is the failed-handle value the
  // callers assert against.
  return 0;
}

// Each byte becomes one wide character, so only ASCII paths come through unchanged; the non-ASCII
// test suffix is therefore appended as a wide literal instead.
std::wstring widen(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Asks ffprobe for the first audio stream's fields as key=value lines; a field it does not print
// is simply absent, and the tests' operator[] then reads it as an empty string.
std::map<std::string, std::string> probe(const std::string& path) {
  std::string out = run_output(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,sample_rate,channels,bit_rate -of default=nw=1 '" + path + "'");
  std::map<std::string, std::string> fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    auto eq = line.find('=');
    // Lines without '=' are skipped; the split is at the first '=', so a value may itself contain
    // '='.
    if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return fields;
}

class EncodeTest : public EngineTest {
 protected:
  // The source is a decode-only float stream, so the test pulls its data without a device; each
  // call rewrites the same tone.wav.
  DWORD open_tone(double seconds) {
    std::string wav = dir_.file("tone.wav");
    write_tone_wav(wav, kEncodeRate, 2, seconds, kEncodeHz, 0.5);
    DWORD h = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    // EXPECT rather than ASSERT because this helper returns a value; a failure leaves h at 0 and
    // the caller's later asserts stop the test.
    EXPECT_NE(h, 0u);
    return h;
  }
};

class EncodeFormats : public EncodeTest, public ::testing::WithParamInterface<EncodeCase> {};

TEST_P(EncodeFormats, WritesAFileThatHoldsWhatWasPlayed) {
  const EncodeCase& c = GetParam();
  DWORD h = open_tone(2.0);
  std::string path = dir_.file(std::string("out_") + c.name);
  // The encoder gets a name ending in a space and "été" to check that Unicode file names reach the
  // disk; the next line gives the same ending to the narrow path used by ffprobe and the reopen.
  HENCODE enc = start(c.kind, h, c.options, widen(path) + L" \u00e9t\u00e9");
  path += " \xc3\xa9t\xc3\xa9";  // the wide name's ending, in UTF-8
  ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_Encode_IsActive(enc), DWORD(BASS_ENCODE_ACTIVE));
  std::vector<float> played = render(h);
  // Freeing the source channel is what ends the encoder here, so the file is probed only
  // afterwards.
  ASSERT_TRUE(BASS_StreamFree(h));  // finishes the file
  EXPECT_EQ(BASS_Encode_IsActive(enc), DWORD(BASS_ENCODE_STOPPED));
  EXPECT_FALSE(BASS_Encode_Stop(enc));  // harmless once its channel is gone

  auto info = probe(path);
  EXPECT_EQ(info["codec_name"], c.codec) << c.name;
  EXPECT_EQ(info["sample_rate"], "44100");
  EXPECT_EQ(info["channels"], "2");
  // FLAC's bitrate is null, so its bit_rate is left unchecked.
  if (c.bitrate) {
    EXPECT_EQ(info["bit_rate"], c.bitrate) << c.name;
  }

  DWORD back = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(back, 0u) << BASS_ErrorGetCode();
  std::vector<float> decoded = render(back);
  BASS_StreamFree(back);
  // The WAV and FLAC files hold 16-bit samples, so each decoded float may differ from the played
  // one by up to one 16-bit step, 1/32768.
  if (c.lossless) {
    ASSERT_EQ(decoded.size(), played.size());
    for (size_t i = 0; i < played.size(); ++i)
      ASSERT_NEAR(decoded[i], played[i], 1.0 / 32768) << c.name << " at " << i;
  } else {
    // Frames = samples / 2 channels; lossy encoders add delay and padding, so the length is
    // allowed 0.06 s either way around 2 s.
    EXPECT_NEAR(decoded.size() / 2.0 / kEncodeRate, 2.0, 0.06) << c.name;
    for (int ch = 0; ch < 2; ++ch) {
      // Only the middle second, frames 22050 to 66150, is measured, away from the start and end
      // where encoder delay and padding sit.
      auto mid = channel_of(decoded, 2, ch, kEncodeRate / 2, kEncodeRate * 3 / 2);
      EXPECT_NEAR(frequency(mid, kEncodeRate), kEncodeHz, 0.5) << c.name;
      // LAME at 128 kbps itself loses about half a decibel of a pure tone.
      EXPECT_NEAR(rms_db(mid), rms_db(channel_of(played, 2, ch, kEncodeRate / 2, kEncodeRate * 3 / 2)), 0.7);
    }
  }
}

// Each instance is named after its case, e.g. .../mp3_cbr_192.
INSTANTIATE_TEST_SUITE_P(Cases, EncodeFormats, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A stage that silences its block, standing where the program's volume stage goes.
void CALLBACK mute(HDSP, DWORD, void* buffer, DWORD length, void*) { std::memset(buffer, 0, length); }

// The chain is a 0.5 gain effect, the encoder, a muting DSP, and a channel volume of 0: the
// listener hears silence while the file holds the tone at 0.25.
TEST_F(EncodeTest, RecordsAfterEffectsAndBeforeTheVolumeStage) {
  DWORD h = open_tone(0.5);
  BASS_BFX_VOLUME half{-1, 0.5f};
  HFX fx = BASS_ChannelSetFX(h, BASS_FX_BFX_VOLUME, 0);
  BASS_FXSetParameters(fx, &half);
  // A priority of -2000000000 places the mute after the encoder's tap, so it silences only what is
  // heard.
  BASS_ChannelSetDSP(h, mute, nullptr, -2000000000);
  std::string path = dir_.file("tap.wav");
  // Flags 0 give a 16-bit PCM file with a narrow path.
  ASSERT_NE(BASS_Encode_StartPCMFile(h, 0, path.c_str()), 0u);
  // Effects added after the encoder at priority 0 still come before it.
  BASS_BFX_VOLUME again{-1, 0.5f};
  BASS_FXSetParameters(BASS_ChannelSetFX(h, BASS_FX_BFX_VOLUME, 0), &again);
  // The channel volume also acts after the tap and must not reach the file.
  BASS_ChannelSetAttribute(h, BASS_ATTRIB_VOL, 0);
  std::vector<float> heard = render(h);
  BASS_StreamFree(h);
  // A peak below -200 dB means silence: the mute ran.
  EXPECT_LT(peak_db(heard), -200);

  DWORD back = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(back, 0u);
  std::vector<float> recorded = render(back);
  BASS_StreamFree(back);
  // 0.5 s is 22050 frames, times 2 channels, so 44100 samples.
  ASSERT_EQ(recorded.size(), size_t(kEncodeRate / 2 * 2));
  for (size_t i = 0; i < recorded.size(); ++i) {
    // The source value is the tone quantized as the 16-bit source WAV stores it (×32767, rounded,
    // read back /32768); sample i is frame i/2 and channel i%2, and the two 0.5 stages give 0.25.
    float source = static_cast<int16_t>(std::lrint(tone_sample(i / 2, i % 2, kEncodeRate, kEncodeHz, 0.5) * 32767.0)) / 32768.0f;
    ASSERT_NEAR(recorded[i], source * 0.25f, 1.0 / 32768) << i;
  }
}

// Only half a second is rendered before the stop, so the file must end there even though the
// stream goes on.
TEST_F(EncodeTest, StopFinishesTheFileAtOnce) {
  DWORD h = open_tone(2.0);
  std::string path = dir_.file("stopped.flac");
  HENCODE enc = BASS_Encode_FLAC_StartFile(h, nullptr, 0, path.c_str());
  ASSERT_NE(enc, 0u);
  render(h, kEncodeRate / 2);
  ASSERT_TRUE(BASS_Encode_Stop(enc));
  // Once stopped, the encoder handle no longer exists and a second stop fails with
  // BASS_ERROR_HANDLE.
  EXPECT_FALSE(BASS_Encode_Stop(enc));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  render(h);  // no longer recorded
  DWORD back = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(back, 0u);
  // The reopened stream is float stereo: 22050 frames × 2 channels × 4 bytes = 176400 bytes.
  EXPECT_EQ(BASS_ChannelGetLength(back, BASS_POS_BYTE), QWORD(kEncodeRate / 2) * 8);
  BASS_StreamFree(back);
  BASS_StreamFree(h);
}

// Passing the channel instead of an encoder handle stops every encoder attached to that channel.
TEST_F(EncodeTest, StopByChannelEndsAllItsEncoders) {
  DWORD h = open_tone(0.5);
  std::string a = dir_.file("a.wav"), b = dir_.file("b.ogg");
  HENCODE ea = BASS_Encode_StartPCMFile(h, 0, a.c_str());
  HENCODE eb = BASS_Encode_OGG_StartFile(h, "-q 4", 0, b.c_str());
  ASSERT_NE(ea, 0u);
  ASSERT_NE(eb, 0u);
  render(h);
  ASSERT_TRUE(BASS_Encode_Stop(h));
  EXPECT_EQ(BASS_Encode_IsActive(ea), DWORD(BASS_ENCODE_STOPPED));
  EXPECT_EQ(BASS_Encode_IsActive(eb), DWORD(BASS_ENCODE_STOPPED));
  // ffprobe recognising each codec shows that both files were closed and readable.
  EXPECT_EQ(probe(a)["codec_name"], "pcm_s16le");
  EXPECT_EQ(probe(b)["codec_name"], "vorbis");
  BASS_StreamFree(h);
}

// What is on disk while a recording goes on is what a crash leaves: every format
// reads back up to about a second before the end of what was recorded, the WAV and
// FLAC headers saying so.
TEST_F(EncodeTest, ARecordingInProgressReadsBackUpToTheLastSecond) {
  // 4.5 s of a 6 s tone are recorded, and the files are copied while their encoders are still
  // active.
  constexpr double kRecorded = 4.5;
  for (const EncodeCase& c : kCases) {
    SCOPED_TRACE(c.name);
    DWORD h = open_tone(6.0);
    const std::string path = dir_.file(std::string("going_") + c.name);
    HENCODE enc = start(c.kind, h, c.options, widen(path));
    ASSERT_NE(enc, 0u) << BASS_ErrorGetCode();
    // 4.5 × 44100 = 198450 frames.
    render(h, static_cast<int64_t>(kRecorded * kEncodeRate));
    const std::string left = path + ".left";
    // The copy freezes the file as it stands mid-recording; the original keeps growing.
    std::filesystem::copy_file(path, left);
    if (c.kind == Kind::wav) {
      std::ifstream in(left, std::ios::binary);
      // In the 44-byte header the RIFF size sits at offset 4 and the data size at offset 40, both
      // little-endian; the top byte is widened to uint32_t so that a shift by 24 cannot overflow
      // int.
      unsigned char header[44] = {};
      in.read(reinterpret_cast<char*>(header), 44);
      const uint32_t data = header[40] | header[41] << 8 | header[42] << 16 | uint32_t(header[43]) << 24;
      const uint32_t riff = header[4] | header[5] << 8 | header[6] << 16 | uint32_t(header[7]) << 24;
      // Data bytes / 4 (2 channels × 2 bytes) / 44100 = seconds; at least 3.4 must already be
      // declared.
      EXPECT_GE(data / 4.0 / kEncodeRate, kRecorded - 1.1);
      // With a 44-byte header the RIFF size is the file size minus 8, that is data + 36.
      EXPECT_EQ(riff, data + 36);
    }
    DWORD back = BASS_StreamCreateFile(FALSE, left.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(back, 0u) << BASS_ErrorGetCode();
    const std::vector<float> decoded = render(back);
    BASS_StreamFree(back);
    // Every format, including the lossy ones, must decode at least 3.4 s from the partial file.
    EXPECT_GE(decoded.size() / 2.0 / kEncodeRate, kRecorded - 1.1);
    // The lossless files' headers give their length to other readers too.
    if (c.lossless) {
      // nk=1 prints the duration value alone; if ffprobe prints nothing, atof returns 0 and the
      // lower bound fails.
      const std::string told = run_output("ffprobe -v error -select_streams a:0 -show_entries stream=duration "
                                          "-of default=nw=1:nk=1 '" + left + "'");
      const double header = std::atof(told.c_str());
      EXPECT_GE(header, kRecorded - 1.1) << told;
      // The header may not claim more than is actually decodable, with 1 ms slack.
      EXPECT_LE(header, decoded.size() / 2.0 / kEncodeRate + 1e-3) << told;
    }
    // Freeing the source ends this encoder before the next case rewrites tone.wav.
    BASS_StreamFree(h);
  }
}

TEST_F(EncodeTest, UnwritableFileOrBadHandleFails) {
  DWORD h = open_tone(0.2);
  // The parent directories do not exist, so creating the file fails with BASS_ERROR_CREATE.
  std::wstring nowhere = widen(dir_.file("missing/dir/x.mp3"));
  EXPECT_EQ(BASS_Encode_MP3_StartFile(h, L"--preset cbr 192", BASS_UNICODE, nowhere.c_str()), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_CREATE);
  // An arbitrary handle value that the test expects to be invalid.
  EXPECT_EQ(BASS_Encode_StartPCMFile(0x7fffffff, 0, dir_.file("x.wav").c_str()), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  BASS_StreamFree(h);
}

// A pitch of +12 semitones doubles 441 Hz to 882 Hz while the tempo, and so the 2 s length, stays
// the same; the file must hold the shifted sound.
TEST_F(EncodeTest, RecordsATempoStreamAfterItsEffects) {
  DWORD src = open_tone(2.0);
  // BASS_FX_FREESOURCE makes freeing t also free src.
  HSTREAM t = BASS_FX_TempoCreate(src, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
  ASSERT_NE(t, 0u);
  BASS_ChannelSetAttribute(t, BASS_ATTRIB_TEMPO_PITCH, 12);
  std::string path = dir_.file("tempo.wav");
  ASSERT_NE(BASS_Encode_StartPCMFile(t, 0, path.c_str()), 0u);
  render(t);
  BASS_StreamFree(t);
  DWORD back = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  ASSERT_NE(back, 0u);
  std::vector<float> pcm = render(back);
  BASS_StreamFree(back);
  EXPECT_NEAR(pcm.size() / 2.0 / kEncodeRate, 2.0, 0.05);
  // The pitch is checked within 2 Hz over the middle second.
  EXPECT_NEAR(frequency(channel_of(pcm, 2, 0, kEncodeRate / 2, kEncodeRate * 3 / 2), kEncodeRate), 2 * kEncodeHz, 2);
}

}  // namespace

namespace {

// Whether the recording starts before the play or just after a pause that rewound to
// what was heard: the file holds each frame once, from where the recording started.
TEST_F(EncodeTest, PausingAPlayedStreamRecordsNothingTwiceNorLeavesAnythingOut) {
  // A sweep, so that a repeated stretch cannot line up with the original.
  const int64_t frames = kEncodeRate * 8 / 10;
  // The phase 300t + 400t² gives an instantaneous frequency of 300 + 800t Hz, rising from 300 to
  // 940 Hz over the 35280 frames; both channels are identical.
  std::vector<float> pcm(frames * 2);
  for (int64_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / kEncodeRate;
    pcm[i * 2] = pcm[i * 2 + 1] = static_cast<float>(0.5 * std::sin(2 * kPi * (300 * t + 400 * t * t)));
  }
  std::string wav = dir_.file("sweep.wav");
  // A float WAV, together with BASS_ENCODE_FP_32BIT, lets the recorded samples be compared for
  // exact equality.
  write_float_wav(wav, kEncodeRate, 2, pcm);
  for (const bool after_pause : {false, true}) {
    SCOPED_TRACE(after_pause ? "started after the pause" : "started before the play");
    // Without BASS_STREAM_DECODE the stream plays on the device, so pause and resume act on real
    // buffering.
    DWORD h = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
    ASSERT_NE(h, 0u);
    std::string path = dir_.file("played.wav");
    if (!after_pause) ASSERT_NE(BASS_Encode_StartPCMFile(h, BASS_ENCODE_FP_32BIT, path.c_str()), 0u);
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    ASSERT_TRUE(BASS_ChannelPause(h));
    // The byte position / sizeof(float) is an index into the interleaved samples, the same index
    // pcm uses.
    const size_t from = after_pause ? BASS_ChannelGetPosition(h, BASS_POS_BYTE) / sizeof(float) : 0;
    if (after_pause) ASSERT_NE(BASS_Encode_StartPCMFile(h, BASS_ENCODE_FP_32BIT, path.c_str()), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
    // The sweep lasts 0.8 s; 3 s allows for the pause and the device's buffering.
    ASSERT_TRUE(wait_until([&] { return BASS_ChannelIsActive(h) == BASS_ACTIVE_STOPPED; }, std::chrono::milliseconds(3000)));
    BASS_StreamFree(h);

    DWORD back = BASS_StreamCreateFile(FALSE, path.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    ASSERT_NE(back, 0u);
    std::vector<float> recorded = render(back);
    BASS_StreamFree(back);
    // A start at 0 after the pause would not exercise recording from the middle.
    if (after_pause) ASSERT_GT(from, 0u);
    // Exactly the samples from the pause point to the end: none repeated, none missing.
    ASSERT_EQ(recorded.size(), pcm.size() - from);
    for (size_t i = 0; i < recorded.size(); ++i) ASSERT_EQ(recorded[i], pcm[from + i]) << "frame " << (from + i) / 2;
  }
}

}  // namespace
