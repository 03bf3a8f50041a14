// The 3D stage heard through the chain with the kit from lib/ and the measured HRTF
// set: which ear is louder and by how much later the far ear hears, the rotation, the
// blend, the one block of delay, 5.1 with and without the rear speaker, and a set-up
// that fails for want of data.
#include "audio/spatial_audio.h"
#include "generated_streams.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

using generated_test::GeneratedStreamTest;
using generated_test::Generator;

constexpr int kSpatialFrames = 48000;

// The lag, in frames, at which the right channel best matches the left one: positive
// when the right ear hears later.
int interaural_lag(const std::vector<float>& heard, int64_t from, int64_t to, int max_lag) {
  int best = 0;
  double best_sum = -1e300;
  for (int lag = -max_lag; lag <= max_lag; ++lag) {
    double sum = 0;
    for (int64_t f = from; f < to; ++f) sum += heard[2 * f] * heard[2 * (f + lag) + 1];
    if (sum > best_sum) {
      best_sum = sum;
      best = lag;
    }
  }
  return best;
}

struct EarCase {
  const char* name;
  int rate;
  float rotation;
  int mode;   // 0 binaural, 1 5.1
  bool rear;  // 5.1 with the rear-centre speaker
  bool as_float;
  bool left_louder;
};
void PrintTo(const EarCase& c, std::ostream* os) { *os << c.name; }

class SpatialEars : public GeneratedStreamTest, public testing::WithParamInterface<EarCase> {};

// Noise on the left channel only.
TEST_P(SpatialEars, PutTheLeftChannelWhereTheLayoutSays) {
  const EarCase& c = GetParam();
  set_effect_param(PARAM_SPATIAL_MODE, static_cast<float>(c.mode));
  set_effect_param(PARAM_SPATIAL_REAR_SPEAKER, c.rear ? 1.0f : 0.0f);
  set_effect_param(PARAM_SPATIAL_ROTATION, c.rotation);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator left_noise = generated_test::noise(21, 0.5f, true);
  const DWORD stream = play_generated(left_noise, kSpatialFrames, 2, c.as_float, c.rate);
  ASSERT_NE(g_effect_handles.spatial_handle, 0u) << win32::wstring_to_utf8(SpatialAudio::instance()->error_text());
  EXPECT_EQ(SpatialAudio::instance()->sample_rate(), c.rate);
  EXPECT_EQ(SpatialAudio::instance()->surround_mode(), c.mode);
  const std::vector<float> heard = pull(stream, kSpatialFrames);
  ASSERT_EQ(heard.size(), 2u * kSpatialFrames);
  // One block of silence comes first.
  for (int f = 0; f < SpatialAudio::kBlock; ++f) ASSERT_EQ(heard[2 * f], 0.0f) << "frame " << f;
  const int64_t from = 4096, to = kSpatialFrames - 4096;
  const double left = generated_test::rms(heard, 2, 0, from, to), right = generated_test::rms(heard, 2, 1, from, to);
  ASSERT_GT(left + right, 0.01);
  const double louder = generated_test::decibels(c.left_louder ? left / right : right / left);
  EXPECT_GT(louder, 3.0) << "left " << left << " right " << right;
  if (c.mode == 0) {
    const int lag = interaural_lag(heard, from, to, c.rate / 500);
    const double ms = (c.left_louder ? lag : -lag) * 1000.0 / c.rate;
    EXPECT_GE(ms, 0.2) << "lag " << lag;
    EXPECT_LE(ms, 0.7) << "lag " << lag;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SpatialEars,
    testing::Values(EarCase{"Binaural44100", 44100, 0.0f, 0, true, true, true},
                    EarCase{"Binaural48000", 48000, 0.0f, 0, true, true, true},
                    EarCase{"BinauralResampledTo32000", 32000, 0.0f, 0, true, true, true},
                    EarCase{"BinauralResampledTo96000", 96000, 0.0f, 0, true, true, true},
                    EarCase{"BinauralShortSamples", 44100, 0.0f, 0, true, false, true},
                    EarCase{"TurnedHalfwayRound", 44100, 180.0f, 0, true, true, false},
                    EarCase{"SurroundWithRearSpeaker", 44100, 0.0f, 1, true, true, true},
                    EarCase{"SurroundWithoutRearSpeaker", 44100, 0.0f, 1, false, true, true},
                    EarCase{"SurroundTurnedHalfwayRound", 44100, 180.0f, 1, true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

using SpatialStage = GeneratedStreamTest;

TEST_F(SpatialStage, PassesTheSoundThroughAtNoBlend) {
  set_effect_param(PARAM_SPATIAL_BLEND, 0.0f);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator sound = generated_test::noise(22, 0.5f, false);
  const std::vector<float> input = plain(sound, kSpatialFrames);
  const DWORD stream = play_generated(sound, kSpatialFrames);
  ASSERT_NE(g_effect_handles.spatial_handle, 0u);
  const std::vector<float> heard = pull(stream, kSpatialFrames);
  ASSERT_EQ(heard.size(), input.size());
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0);
}

// Half the blend: half the dry sound, undelayed, and half the rendered one.
TEST_F(SpatialStage, MixesTheDrySoundByTheBlend) {
  set_effect_param(PARAM_SPATIAL_BLEND, 50.0f);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator sound = generated_test::noise(23, 0.5f, true);
  const std::vector<float> input = plain(sound, kSpatialFrames);
  const std::vector<float> heard = pull(play_generated(sound, kSpatialFrames), kSpatialFrames);
  ASSERT_EQ(heard.size(), input.size());
  for (int f = 0; f < SpatialAudio::kBlock; ++f) {
    ASSERT_FLOAT_EQ(heard[2 * f], 0.5f * input[2 * f]) << "frame " << f;
    ASSERT_EQ(heard[2 * f + 1], 0.0f) << "frame " << f;
  }
  // The rendered half puts the left-only sound into the right ear as well.
  EXPECT_GT(generated_test::rms(heard, 2, 1, 4096, kSpatialFrames), 0.01);
}

// The library hands the stage at most 4096 frames; a larger count straight into the
// engine comes out as the same sound cut into small pieces does.
TEST_F(SpatialStage, TakesAnyFrameCount) {
  SpatialAudio* engine = SpatialAudio::instance();
  ASSERT_TRUE(engine->init(44100)) << win32::wstring_to_utf8(engine->error_text());
  const Generator sound = generated_test::noise(24, 0.5f, false);
  constexpr int frames = 40000;
  std::vector<float> pieces(2 * frames), whole;
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < 2; ++c) pieces[2 * f + c] = sound(f, c);
  whole = pieces;
  // A mode switch back and forth starts the engine afresh.
  ASSERT_TRUE(engine->set_surround(true));
  ASSERT_TRUE(engine->set_surround(false));
  for (int done = 0; done < frames; done += 1000) engine->process(pieces.data() + 2 * done, 1000, 1.0f);
  ASSERT_TRUE(engine->set_surround(true));
  ASSERT_TRUE(engine->set_surround(false));
  engine->process(whole.data(), frames, 1.0f);
  for (size_t i = 0; i < pieces.size(); ++i) ASSERT_EQ(whole[i], pieces[i]) << "sample " << i;
}

TEST_F(SpatialStage, SwitchesToSurroundWhilePlaying) {
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator sound = generated_test::noise(25, 0.5f, true);
  const DWORD stream = play_generated(sound, 4 * kSpatialFrames);
  pull(stream, kSpatialFrames);
  set_effect_param(PARAM_SPATIAL_MODE, 1.0f);
  EXPECT_EQ(SpatialAudio::instance()->surround_mode(), 1);
  EXPECT_TRUE(SpatialAudio::instance()->initialized());
  const std::vector<float> heard = pull(stream, kSpatialFrames);
  for (int f = 0; f < SpatialAudio::kBlock; ++f) ASSERT_EQ(heard[2 * f], 0.0f) << "frame " << f;
  EXPECT_GT(generated_test::rms(heard, 2, 0, 4096, kSpatialFrames), generated_test::rms(heard, 2, 1, 4096, kSpatialFrames));
}

TEST_F(SpatialStage, FailsWithTheKitsReasonWithoutHrtfData) {
  const std::string empty = std::filesystem::temp_directory_path().string() + "/sorvelin-no-hrtf";
  std::filesystem::create_directories(empty);
  setenv("SORVELIN_HRTF_DIR", empty.c_str(), 1);
  win32_test::clear_message_boxes();
  win32_test::answer_next_message_box(IDOK);
  set_effect_group_enabled(GROUP_CONVOLUTION, true);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator sound = generated_test::noise(26, 0.5f, false);
  const std::vector<float> input = plain(sound, 10000);
  const DWORD stream = play_generated(sound, 10000);
  unsetenv("SORVELIN_HRTF_DIR");
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const win32_test::MessageBoxRecord& box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.caption, L"3D Audio Error");
  EXPECT_EQ(box.text, L"HRTF creation failed (error 1): no default HRTF data set (default*.mhr) in " +
                          win32::utf8_to_wstring(empty));
  EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
  EXPECT_FALSE(g_effect_group_enabled[GROUP_SPATIAL]);
  EXPECT_EQ(g_effect_handles.spatial_handle, 0u);
  EXPECT_NE(g_effect_handles.convolution_handle, 0u);
  EXPECT_NE(g_effect_handles.volume_handle, 0u);
  EXPECT_FALSE(SpatialAudio::instance()->initialized());
  const std::vector<float> heard = pull(stream, 10000);
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0);
  std::filesystem::remove_all(empty);
}

// The kit itself, loaded from lib/ as the engine loads it, renders the layout's
// speakers from the directions they are meant to have; the engine's 5.1 sound must be
// exactly that, one block late.
class ReferenceKit {
 public:
  ReferenceKit() {
    wchar_t exe[4096] = {};
    const std::wstring path(exe, GetModuleFileNameW(nullptr, exe, 4096));
    HMODULE module = LoadLibraryW((path.substr(0, path.find_last_of(L"/\\") + 1) + L"lib/phonon.dll").c_str());
    if (!module) return;
    context_create_ = reinterpret_cast<IPLContextCreateFn>(GetProcAddress(module, "iplContextCreate"));
    context_release_ = reinterpret_cast<IPLContextReleaseFn>(GetProcAddress(module, "iplContextRelease"));
    hrtf_create_ = reinterpret_cast<IPLHRTFCreateFn>(GetProcAddress(module, "iplHRTFCreate"));
    hrtf_release_ = reinterpret_cast<IPLHRTFReleaseFn>(GetProcAddress(module, "iplHRTFRelease"));
    effect_create_ = reinterpret_cast<IPLBinauralEffectCreateFn>(GetProcAddress(module, "iplBinauralEffectCreate"));
    effect_release_ = reinterpret_cast<IPLBinauralEffectReleaseFn>(GetProcAddress(module, "iplBinauralEffectRelease"));
    apply_ = reinterpret_cast<IPLBinauralEffectApplyFn>(GetProcAddress(module, "iplBinauralEffectApply"));
    if (!context_create_ || !context_release_ || !hrtf_create_ || !hrtf_release_ || !effect_create_ ||
        !effect_release_ || !apply_)
      return;
    IPLContextSettings context{IPL_KIT_VERSION, nullptr, nullptr, nullptr, IPL_SIMDLEVEL_AVX2, 0};
    IPLAudioSettings audio{44100, SpatialAudio::kBlock};
    IPLHRTFSettings hrtf{IPL_HRTFTYPE_DEFAULT, nullptr, nullptr, 0, 1.0f, IPL_HRTFNORMTYPE_NONE};
    if (context_create_(&context, &context_) != IPL_STATUS_SUCCESS ||
        hrtf_create_(context_, &audio, &hrtf, &hrtf_) != IPL_STATUS_SUCCESS)
      return;
    IPLBinauralEffectSettings settings{hrtf_};
    for (IPLBinauralEffect& e : effects_)
      if (effect_create_(context_, &audio, &settings, &e) != IPL_STATUS_SUCCESS) return;
    ready_ = true;
  }
  ~ReferenceKit() {
    for (IPLBinauralEffect& e : effects_)
      if (e) effect_release_(&e);
    if (hrtf_) hrtf_release_(&hrtf_);
    if (context_) context_release_(&context_);
  }
  bool ready() const { return ready_; }

  // One block of one speaker's feed from an azimuth, the listener at the centre, into
  // both ears, added times the gain.
  void add(int speaker, float azimuth, const float* feed, float gain, float* left, float* right) {
    const double a = azimuth * 3.14159265358979 / 180.0;
    IPLBinauralEffectParams params{{float(std::sin(a)), 0.0f, float(-std::cos(a))}, IPL_HRTFINTERPOLATION_NEAREST, 1.0f,
                                   hrtf_, nullptr};
    float ear_l[SpatialAudio::kBlock], ear_r[SpatialAudio::kBlock];
    float* in_channels[1] = {const_cast<float*>(feed)};
    float* out_channels[2] = {ear_l, ear_r};
    IPLAudioBuffer in{1, SpatialAudio::kBlock, in_channels};
    IPLAudioBuffer out{2, SpatialAudio::kBlock, out_channels};
    apply_(effects_[speaker], &params, &in, &out);
    for (int i = 0; i < SpatialAudio::kBlock; ++i) {
      left[i] += ear_l[i] * gain;
      right[i] += ear_r[i] * gain;
    }
  }

 private:
  IPLContextCreateFn context_create_ = nullptr;
  IPLContextReleaseFn context_release_ = nullptr;
  IPLHRTFCreateFn hrtf_create_ = nullptr;
  IPLHRTFReleaseFn hrtf_release_ = nullptr;
  IPLBinauralEffectCreateFn effect_create_ = nullptr;
  IPLBinauralEffectReleaseFn effect_release_ = nullptr;
  IPLBinauralEffectApplyFn apply_ = nullptr;
  IPLContext context_ = nullptr;
  IPLHRTF hrtf_ = nullptr;
  IPLBinauralEffect effects_[SpatialAudio::kSpeakers] = {};
  bool ready_ = false;
};

TEST_F(SpatialStage, EachSurroundSpeakerSoundsFromItsOwnDirection) {
  // Width 40 keeps every direction clear of a tie between two measured responses: the
  // side speakers at 160 degrees with the rear speaker, 40 x 0.33 + 90 = 103.2 without.
  const struct {
    const char* name;
    bool rear;
    float rotation;
    std::vector<float> azimuths;  // FL, FR, C, SL, SR and RC when there is one
  } cases[] = {
      {"with the rear speaker", true, 0, {-40, 40, 0, -160, 160, 180}},
      {"without it", false, 0, {-40, 40, 0, -103.2f, 103.2f}},
      {"turned 32 to the right", true, 32, {-8, 72, 32, -128, 192, 212}},
      {"without it, turned 32 to the right", false, 32, {-8, 72, 32, -71.2f, 135.2f}},
  };
  constexpr int kBlock = SpatialAudio::kBlock, kBlocks = 24;
  const float gains[SpatialAudio::kSpeakers] = {0.9f, 0.9f, 0.7f, 1.0f, 1.0f, 1.0f};
  std::mt19937 random(27);
  std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
  std::vector<float> input(2 * kBlock * kBlocks);
  for (float& v : input) v = uniform(random);
  SpatialAudio* engine = SpatialAudio::instance();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_effect_param(PARAM_SPATIAL_WIDTH, 40);
    set_effect_param(PARAM_SPATIAL_ROTATION, c.rotation);
    set_effect_param(PARAM_SPATIAL_REAR_SPEAKER, c.rear ? 1.0f : 0.0f);
    // Fresh speaker effects, as the reference's are.
    engine->set_surround(false);
    ASSERT_TRUE(engine->init(44100)) << win32::wstring_to_utf8(engine->error_text());
    ASSERT_TRUE(engine->set_surround(true));
    std::vector<float> heard = input;
    engine->process(heard.data(), kBlock * kBlocks, 1.0f);

    ReferenceKit kit;
    ASSERT_TRUE(kit.ready());
    const float o = c.rear ? 0.33f : 0.38f;
    for (int b = 0; b + 1 < kBlocks; ++b) {
      float feeds[SpatialAudio::kSpeakers][kBlock];
      for (int i = 0; i < kBlock; ++i) {
        const float l = input[2 * (b * kBlock + i)], r = input[2 * (b * kBlock + i) + 1], mid = (l + r) * 0.5f;
        const float values[SpatialAudio::kSpeakers] = {l, r, 0.6f * mid, 0.5f * l + (l - r) * 0.5f,
                                                       0.5f * r - (l - r) * 0.5f, 0.9f * mid};
        for (int s = 0; s < SpatialAudio::kSpeakers; ++s) feeds[s][i] = values[s];
      }
      float left[kBlock] = {}, right[kBlock] = {};
      for (size_t s = 0; s < c.azimuths.size(); ++s)
        kit.add(static_cast<int>(s), c.azimuths[s], feeds[s], gains[s], left, right);
      for (int i = 0; i < kBlock; ++i) {
        const size_t at = 2 * static_cast<size_t>((b + 1) * kBlock + i);
        ASSERT_NEAR(heard[at], left[i] * o, 1e-5f) << "block " << b << " frame " << i;
        ASSERT_NEAR(heard[at + 1], right[i] * o, 1e-5f) << "block " << b << " frame " << i;
      }
    }
  }
  engine->set_surround(false);
}

// A data set of 128 x 128 directions of 255 taps at 8000 Hz, every tap silent.
void write_unusual_hrtf(const std::string& path) {
  std::string b = "MinPHR02";
  for (int i = 0; i < 4; ++i) b += char((8000u >> (8 * i)) & 0xFF);
  b += std::string{'\0', '\x01', char(255), '\x01', char(1000 & 0xFF), char(1000 >> 8), char(128)};
  b += std::string(128, char(128));
  b += std::string(size_t(128) * 128 * 255 * 2 * 2 + size_t(128) * 128 * 2, '\0');
  std::ofstream(path, std::ios::binary) << b;
}

TEST_F(SpatialStage, RefusesADataSetTooLargeToSetUpAtTheStreamsRate) {
  const std::string folder = std::filesystem::temp_directory_path().string() + "/sorvelin-big-hrtf-" +
                             std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  write_unusual_hrtf(folder + "/default-8000.mhr");
  setenv("SORVELIN_HRTF_DIR", folder.c_str(), 1);
  win32_test::clear_message_boxes();
  win32_test::answer_next_message_box(IDOK);
  set_effect_group_enabled(GROUP_SPATIAL, true);
  const Generator sound = generated_test::noise(27, 0.5f, false);
  const std::vector<float> input = plain(sound, 10000);
  const DWORD stream = play_generated(sound, 10000);
  unsetenv("SORVELIN_HRTF_DIR");
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const win32_test::MessageBoxRecord& box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.caption, L"3D Audio Error");
  EXPECT_EQ(box.text, L"HRTF creation failed (error 1): " + win32::utf8_to_wstring(folder) +
                          L"/default-8000.mhr: the HRTF data set (16384 directions of 255 taps at 8000 Hz) is too "
                          L"large to set up at " + std::to_wstring(effects_test::kRate) + L" Hz");
  EXPECT_FALSE(g_effect_group_enabled[GROUP_SPATIAL]);
  EXPECT_FALSE(SpatialAudio::instance()->initialized());
  const std::vector<float> heard = pull(stream, 10000);
  EXPECT_EQ(std::memcmp(heard.data(), input.data(), input.size() * sizeof(float)), 0);
  std::filesystem::remove_all(folder);
}

struct DirectionCase {
  const char* name;
  float azimuth, x, y, z;
  SpatialDirection expected;
};
void PrintTo(const DirectionCase& c, std::ostream* os) { *os << c.name; }

class SpatialDirections : public testing::TestWithParam<DirectionCase> {};

TEST_P(SpatialDirections, PointFromTheListenerToTheSource) {
  const DirectionCase& c = GetParam();
  const SpatialDirection d = direction_from_azimuth(c.azimuth, c.x, c.y, c.z);
  EXPECT_NEAR(d.x, c.expected.x, 1e-5f);
  EXPECT_NEAR(d.y, c.expected.y, 1e-5f);
  EXPECT_NEAR(d.z, c.expected.z, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    Azimuths, SpatialDirections,
    testing::Values(DirectionCase{"Ahead", 0, 0, 0, 0, {0, 0, -1}},
                    DirectionCase{"Right", 90, 0, 0, 0, {1, 0, 0}},
                    DirectionCase{"FrontLeft", -45, 0, 0, 0, {-0.70710678f, 0, -0.70710678f}},
                    DirectionCase{"Behind", 180, 0, 0, 0, {0, 0, 1}},
                    DirectionCase{"ListenerRaised", 0, 0, 1, 0, {0, -0.70710678f, -0.70710678f}},
                    DirectionCase{"ListenerOnTheSource", 90, 1, 0, 0, {0, 0, -1}},
                    DirectionCase{"ListenerBehindTheCentre", 0, 0, 0, 1, {0, 0, -1}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
