// The convolution reverb heard through the chain: impulse responses written as files
// and decoded by the audio library, the wet part one block late and shaped by the
// taps, mix and gain; refused files, the length bound and the load at start.
#include "audio/convolution_reverb.h"
#include "audio/effect_settings.h"
#include "generated_streams.h"
#include "platform/win32/win32.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using generated_test::GeneratedStreamTest;
using generated_test::Generator;

// Block length of the convolution stage. The wet part arrives this many frames late, and a
// response of n frames takes ceil(n / 1024) partitions, so 1024 frames make 1 partition and 1025
// make 2.
constexpr int kBlock = 1024;

// One nonzero sample of a generated response. `left` fills the first channel, and `right` is
// written only when the response has two channels.
struct Tap {
  int frame;
  float left, right;
};

class ConvolutionTest : public GeneratedStreamTest {
 protected:
  // mkdtemp replaces the X's in `pattern` in place with a fresh directory name. The ASSERT stops
  // the test before any response is written if that fails.
  void SetUp() override {
    GeneratedStreamTest::SetUp();
    std::string pattern = "/tmp/sorvelin-convolution-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  // The base is torn down first, then the folder is removed with every response written into it.
  void TearDown() override {
    GeneratedStreamTest::TearDown();
    std::filesystem::remove_all(folder_);
  }
  // The ofstream is a temporary, so it is flushed and closed at the end of the statement and the
  // file is complete before the path is returned. The path is returned wide because load_ir takes
  // a wide string.
  std::wstring write(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return win32::utf8_to_wstring(path);
  }
  // A response of `frames` frames holding only the taps.
  std::wstring response(const std::string& name, int frames, int chans, const std::vector<Tap>& taps,
                        int rate = effects_test::kRate) {
    // Interleaved samples, all zero, frames × chans long. Every tap frame must be below `frames`.
    // With `frames` of 0 the buffer is empty, which the NoFrames case relies on.
    std::vector<float> samples(static_cast<size_t>(frames) * chans, 0.0f);
    for (const Tap& t : taps) {
      // A mono response keeps only each tap's left value, at index frame × 1.
      samples[static_cast<size_t>(t.frame) * chans] = t.left;
      if (chans > 1) samples[static_cast<size_t>(t.frame) * chans + 1] = t.right;
    }
    return write(name, generated_test::float_wav(samples, chans, rate));
  }
  // Silence of a given length made by ffmpeg, losslessly packed so that it stays small;
  // FLAC is read once its plug-in is loaded, as the program does at start.
  std::wstring silence_flac(const std::string& name, double seconds, int rate) {
    // EXPECT is used instead of ASSERT because a gtest ASSERT can only appear in a function
    // returning void, and this one returns the path.
    EXPECT_NE(BASS_PluginLoad("bassflac.dll", 0), 0u);
    const std::string path = folder_ + "/" + name;
    // anullsrc gives silence at `rate`, mono, for `seconds`. -y overwrites, -nostdin keeps ffmpeg
    // from reading the terminal, and the path is single-quoted for the shell.
    const std::string command = "ffmpeg -nostdin -loglevel error -y -f lavfi -i anullsrc=r=" + std::to_string(rate) +
                                ":cl=mono -t " + std::to_string(seconds) + " -c:a flac '" + path + "'";
    // std::system returns 0 only when the command exited successfully, so a missing ffmpeg shows
    // up here.
    EXPECT_EQ(std::system(command.c_str()), 0);
    return win32::utf8_to_wstring(path);
  }
  std::string folder_;
};

// One response with its taps, the mix in percent, the gain in dB, and the partition count the
// stage must report for ir_frames.
struct ConvolveCase {
  const char* name;
  int ir_frames;
  int ir_chans;
  std::vector<Tap> taps;
  float mix;
  float gain_db;
  int partitions;
};
// Lets gtest print a case by its name rather than as raw bytes.
void PrintTo(const ConvolveCase& c, std::ostream* os) { *os << c.name; }

class ConvolutionResponses : public ConvolutionTest, public testing::WithParamInterface<ConvolveCase> {};

// out = dry x in + wet x gain x (sum of tap x in, one block later); a mono response
// serves both channels, a stereo one each its own.
TEST_P(ConvolutionResponses, EchoesTheInputAtTheTaps) {
  const ConvolveCase& c = GetParam();
  ConvolutionReverb* reverb = ConvolutionReverb::instance();
  ASSERT_NE(reverb, nullptr);
  ASSERT_TRUE(reverb->load_ir(response("ir.wav", c.ir_frames, c.ir_chans, c.taps).c_str()));
  EXPECT_EQ(reverb->partition_count(), c.partitions);
  EXPECT_EQ(reverb->ir_frames(), c.ir_frames);
  // Two different seeds, so a swapped or shared channel shows up as a mismatch.
  const Generator left = generated_test::noise(11, 0.4f, false), right = generated_test::noise(12, 0.4f, false);
  const Generator stereo = [=](int64_t f, int ch) { return ch == 0 ? left(f, 0) : right(f, 0); };
  constexpr int frames = 30000;
  const std::vector<float> input = plain(stereo, frames);
  // The group, mix and gain are all set before play_generated, so the whole stream is rendered
  // with them.
  set_effect_group_enabled(GROUP_CONVOLUTION, true);
  set_effect_param(PARAM_CONV_MIX, c.mix);
  set_effect_param(PARAM_CONV_GAIN, c.gain_db);
  const std::vector<float> heard = pull(play_generated(stereo, frames), frames);
  ASSERT_EQ(heard.size(), input.size());
  // The response becomes ready only after sound has gone through the stage. The start-up load test
  // sees it loaded but not ready.
  EXPECT_TRUE(reverb->ready());
  // Mix is a percentage and gain is in dB. A mix of 50 gives wet 0.5 and dry 0.5, and 6 dB gives
  // 10^0.3 ≈ 1.995.
  const float wet = c.mix / 100.0f, dry = 1.0f - wet, gain = std::pow(10.0f, c.gain_db / 20.0f);
  for (int f = 0; f < frames; ++f)
    for (int ch = 0; ch < 2; ++ch) {
      float echo = 0.0f;
      for (const Tap& t : c.taps) {
        // Input frame that reaches output frame f through this tap. For the tap at 3000, output
        // frame 4024 takes input frame 0. Any earlier output frame gives a negative index and no
        // echo.
        const int from = f - kBlock - t.frame;
        // A mono response uses its single channel on both sides.
        const float tap = (ch == 0 || c.ir_chans == 1) ? t.left : t.right;
        if (from >= 0) echo += tap * input[2 * from + ch];
      }
      const float expected = dry * input[2 * f + ch] + wet * gain * echo;
      // Compared sample by sample with a small tolerance, because the convolution's float rounding
      // differs from this direct sum.
      ASSERT_NEAR(heard[2 * f + ch], expected, 2e-5f) << "frame " << f << " channel " << ch;
    }
}

// Partition counts follow ceil(frames / 1024): 4000 → 4, 3000 → 3, 2000 → 2, 1024 → 1, 1025 → 2.
INSTANTIATE_TEST_SUITE_P(
    Responses, ConvolutionResponses,
    testing::Values(ConvolveCase{"UnitImpulseAllWet", 1, 2, {{0, 1.0f, 1.0f}}, 100.0f, 0.0f, 1},
                    ConvolveCase{"UnitImpulseHalfWet", 1, 2, {{0, 1.0f, 1.0f}}, 50.0f, 0.0f, 1},
                    ConvolveCase{"TwoTapsAcrossPartitions", 4000, 2, {{0, 1.0f, 1.0f}, {3000, 0.5f, 0.5f}}, 100.0f,
                                 0.0f, 4},
                    ConvolveCase{"OneBlockIsOnePartition", 1024, 1, {{1023, 0.7f, 0.7f}}, 100.0f, 0.0f, 1},
                    ConvolveCase{"OneFrameMoreIsTwo", 1025, 1, {{1024, 0.7f, 0.7f}}, 100.0f, 0.0f, 2},
                    ConvolveCase{"MonoServesBothSides", 2000, 1, {{100, 0.25f, 0.25f}, {1500, -0.5f, -0.5f}}, 60.0f,
                                 0.0f, 2},
                    ConvolveCase{"EachSideItsOwn", 3000, 2, {{10, 1.0f, 0.0f}, {2500, 0.0f, 0.8f}}, 100.0f, 0.0f, 3},
                    ConvolveCase{"GainOfSixDecibels", 1, 2, {{0, 0.5f, 0.5f}}, 100.0f, 6.0f, 1}),
    [](const auto& info) { return std::string(info.param.name); });

using ConvolutionStage = ConvolutionTest;

// memcmp demands bit-identical output, not just close output: first with no response loaded, then
// with a response but a mix of 0.
TEST_F(ConvolutionStage, PassesTheSoundThroughAtNoMixOrWithoutAResponse) {
  constexpr int frames = 20000;
  const Generator sound = generated_test::noise(13, 0.5f, false);
  const std::vector<float> input = plain(sound, frames);
  set_effect_group_enabled(GROUP_CONVOLUTION, true);
  std::vector<float> heard = pull(play_generated(sound, frames), frames);
  // The stage is attached, so the untouched sound comes from the stage passing it through, not
  // from the stage being absent.
  EXPECT_NE(g_effect_handles.convolution_handle, 0u);
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0) << "no response";

  ASSERT_TRUE(ConvolutionReverb::instance()->load_ir(response("ir.wav", 500, 2, {{0, 1.0f, 1.0f}}).c_str()));
  set_effect_param(PARAM_CONV_MIX, 0.0f);
  heard = pull(play_generated(sound, frames), frames);
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0) << "no mix";
}

struct RefusedCase {
  const char* name;
  enum Kind { Missing, Garbage, Empty, TooMuchData } kind;
};
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

class ConvolutionRefusedFiles : public ConvolutionTest, public testing::WithParamInterface<RefusedCase> {};

TEST_P(ConvolutionRefusedFiles, KeepThePreviousResponse) {
  ConvolutionReverb* reverb = ConvolutionReverb::instance();
  // The valid response each refused load must leave in place: 3000 frames, so 3 partitions.
  const std::wstring good = response("good.wav", 3000, 2, {{0, 1.0f, 1.0f}});
  ASSERT_TRUE(reverb->load_ir(good.c_str()));
  std::wstring bad;
  switch (GetParam().kind) {
    case RefusedCase::Missing: bad = win32::utf8_to_wstring(folder_ + "/none.wav"); break;
    // 5000 identical bytes that carry no sound-file structure.
    case RefusedCase::Garbage: bad = write("noise.wav", std::string(5000, '\x5a')); break;
    // A valid WAV holding no frames.
    case RefusedCase::Empty: bad = response("empty.wav", 0, 2, {}); break;
    // 7000 s of 8 kHz mono: 224 MB of decoded floats.
    case RefusedCase::TooMuchData: bad = silence_flac("long.flac", 7000, 8000); break;
  }
  // Every field checked below still describes good.wav, so a refused load changes nothing that was
  // loaded before.
  EXPECT_FALSE(reverb->load_ir(bad.c_str()));
  EXPECT_TRUE(reverb->ir_loaded());
  EXPECT_EQ(reverb->ir_path(), good);
  EXPECT_EQ(reverb->ir_frames(), 3000);
  EXPECT_EQ(reverb->partition_count(), 3);
}

INSTANTIATE_TEST_SUITE_P(Files, ConvolutionRefusedFiles,
                         testing::Values(RefusedCase{"Missing", RefusedCase::Missing},
                                         RefusedCase{"NotSound", RefusedCase::Garbage},
                                         RefusedCase{"NoFrames", RefusedCase::Empty},
                                         RefusedCase{"OverTheDataBound", RefusedCase::TooMuchData}),
                         [](const auto& info) { return std::string(info.param.name); });

struct BoundCase {
  const char* name;
  double seconds;
  int rate;
  // Expected frames kept after the length bound is applied.
  int frames;  // what is kept
};
void PrintTo(const BoundCase& c, std::ostream* os) { *os << c.name; }

class ConvolutionLengthBound : public ConvolutionTest, public testing::WithParamInterface<BoundCase> {};

// Twenty seconds at the response's own rate, and never more than twenty seconds at
// 48 kHz.
TEST_P(ConvolutionLengthBound, CutsALongResponse) {
  const BoundCase& c = GetParam();
  ConvolutionReverb* reverb = ConvolutionReverb::instance();
  ASSERT_TRUE(reverb->load_ir(silence_flac("long.flac", c.seconds, c.rate).c_str()));
  // Short keeps all 5 s × 8000 = 40000 frames. LongAtLowRate cuts 30 s to 20 s × 8000 = 160000.
  // LongAtHighRate cuts at 20 s × 48000 = 960000 frames, which is only 10 s at 96 kHz.
  EXPECT_EQ(reverb->ir_frames(), c.frames);
  EXPECT_EQ(reverb->ir_sample_rate(), c.rate);
  EXPECT_EQ(reverb->ir_channels(), 1);
  // The same ceil division as the stage: 160000 frames give 157 partitions and 960000 give 938.
  EXPECT_EQ(reverb->partition_count(), (c.frames + kBlock - 1) / kBlock);
}

INSTANTIATE_TEST_SUITE_P(Lengths, ConvolutionLengthBound,
                         testing::Values(BoundCase{"Short", 5, 8000, 40000},
                                         BoundCase{"LongAtLowRate", 30, 8000, 160000},
                                         BoundCase{"LongAtHighRate", 25, 96000, 960000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConvolutionStage, LoadsTheSavedResponseAtStart) {
  const std::wstring ir = response("hall.wav", 2048, 2, {{5, 1.0f, 1.0f}});
  // Settings are read from the INI at this path. The [DSPEffects] section turns the group on and
  // names the response.
  g_ini_path = win32::utf8_to_wstring(folder_ + "/Sorvelin.ini");
  std::ofstream(folder_ + "/Sorvelin.ini") << "[DSPEffects]\nConvolution=1\nConvolutionIR=" << folder_
                                           << "/hall.wav\n";
  // Parameters are reset first so that only the file's values decide what load_effect_settings
  // leaves behind.
  reset_effect_params();
  load_effect_settings();
  EXPECT_TRUE(g_effect_group_enabled[GROUP_CONVOLUTION]);
  EXPECT_EQ(g_convolution_ir_path, ir);
  ConvolutionReverb* reverb = ConvolutionReverb::instance();
  EXPECT_TRUE(reverb->ir_loaded());
  // Loaded at start but not ready, since nothing has played yet. The 2048 frames make 2
  // partitions.
  EXPECT_FALSE(reverb->ready());
  EXPECT_EQ(reverb->ir_path(), ir);
  EXPECT_EQ(reverb->partition_count(), 2);
  // Cleared so the global no longer names a file inside the folder that TearDown removes.
  g_ini_path.clear();
}

// Responses loaded on this thread while the mixing side pulls the sound on another:
// each block is convolved with one response or the other, and the last one holds.
TEST_F(ConvolutionStage, SwapsResponsesOnlyBetweenBlocks) {
  ConvolutionReverb* reverb = ConvolutionReverb::instance();
  const std::wstring near = response("near.wav", 1, 2, {{0, 1.0f, 1.0f}});
  // 9000 frames with a single tap at the end, 9 partitions, so each swap alternates between a
  // 1-partition and a 9-partition response.
  const std::wstring far = response("far.wav", 9000, 2, {{8999, 1.0f, 1.0f}});
  ASSERT_TRUE(reverb->load_ir(far.c_str()));
  set_effect_group_enabled(GROUP_CONVOLUTION, true);
  set_effect_param(PARAM_CONV_MIX, 100.0f);
  const Generator sound = generated_test::noise(17, 0.5f, false);
  // Long enough that the stream cannot end while the two threads run.
  const DWORD stream = play_generated(sound, 100000000);
  std::atomic<bool> stop{false};
  std::atomic<bool> finite{true};
  // Written only by the mixing thread and read only after join(), which orders the two.
  int64_t pulled = 0;  // frames
  std::thread mixing([&] {
    std::vector<float> buffer(2 * 4096);
    while (!stop.load()) {
      const DWORD got = BASS_ChannelGetData(stream, buffer.data(), static_cast<DWORD>(buffer.size() * sizeof(float)));
      // A return of -1 means the channel gave no data, so the thread stops pulling.
      if (got == DWORD(-1)) break;
      // `got` is in bytes, and one stereo float frame is 8 bytes.
      pulled += got / 8;
      // Every sample must stay finite and within ±10. A block mixed from half-replaced response
      // data would break this bound.
      for (float v : buffer)
        if (!std::isfinite(v) || std::fabs(v) > 10.0f) finite = false;
    }
  });
  // Forty loads alternating far (even i) and near (odd i), each required to succeed while the
  // other thread pulls. The loop ends on near, and near is loaded once more after it.
  for (int i = 0; i < 40; ++i) ASSERT_TRUE(reverb->load_ir((i % 2 ? near : far).c_str()));
  ASSERT_TRUE(reverb->load_ir(near.c_str()));
  stop = true;
  mixing.join();
  EXPECT_TRUE(finite.load());
  EXPECT_EQ(reverb->ir_path(), near);
  // Once the stage has picked up the unit impulse, the sound comes one block late.
  const std::vector<float> settle = pull(stream, 3 * kBlock);
  const std::vector<float> heard = pull(stream, 8 * kBlock);
  // 16 × 1024 floats are 8 stereo blocks.
  ASSERT_EQ(heard.size(), 16u * kBlock);
  ASSERT_EQ(settle.size(), 6u * kBlock);
  // The same frames of the plain signal, one block earlier.
  const int64_t first = pulled + 3 * kBlock;
  for (int f = 0; f < 8 * kBlock; ++f) {
    const int64_t frame = first + f;
    // With a mix of 100 and a unit impulse, each output frame is the input one block earlier. Only
    // the left channel is compared.
    ASSERT_NEAR(heard[2 * f], sound(frame - kBlock, 0), 2e-5f) << "frame " << f;
  }
}

}  // namespace
