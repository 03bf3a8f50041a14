// The output while nothing plays: the device pauses, then is given back, and the mixer
// sleeps; a play or an unpause brings the sound back, on the null device and on SDL's
// disk driver, which writes what it plays to its file; the sound stops and starts
// again on a fade, not a jump.
#include "audio_fixtures.h"

#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bassenc.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace fixtures;

namespace {

constexpr int kRunning = 0, kPaused = 1, kReleased = 2;
constexpr int kWaitMs = 10000;

// The loudest float sample the disk driver has written past `from`.
float loudest_on_disk(const std::string& path, std::streamoff from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(from);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  float loudest = 0;
  for (size_t at = 0; at + sizeof(float) <= bytes.size(); at += sizeof(float)) {
    float v;
    std::memcpy(&v, &bytes[at], sizeof v);
    loudest = std::max(loudest, std::fabs(v));
  }
  return loudest;
}

TEST(OutputRest, NothingPlayingRestsTheDeviceAndPlayingAgainSoundsAndRecords) {
  const struct {
    const char* name;
    int device;
    bool disk;
  } devices[] = {{"null", 0, false}, {"disk", -1, true}};
  for (const auto& d : devices) {
    SCOPED_TRACE(d.name);
    TempDir dir;
    const std::string disk = dir.file("disk.raw"), tone = dir.file("tone.wav"), taken = dir.file("taken.wav");
    if (d.disk) {
      // Two drivers named: each is started in turn, whatever SDL started before.
      setenv("SDL_AUDIODRIVER", "disk,dummy", 1);
      setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    }
    write_tone_wav(tone, 44100, 2, 30);
    ASSERT_TRUE(BASS_Init(d.device, 44100, 0, nullptr, nullptr));
    struct Engine {
      ~Engine() {
        BASS_Free();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
      }
    } engine;  // freed on a failed check too, for the tests after this one
    EXPECT_EQ(BASS_GetDevice(), d.disk ? 1u : 0u);
    // Nothing loaded: paused at once, given back a while later.
    EXPECT_TRUE(wait_until([] { return audiolib_output_state() == kReleased; }, std::chrono::milliseconds(kWaitMs)));

    const HSTREAM s = BASS_StreamCreateFile(FALSE, tone.c_str(), 0, 0, 0);
    ASSERT_NE(s, 0u);
    const HENCODE recording = BASS_Encode_StartPCMFile(s, 0, taken.c_str());
    ASSERT_NE(recording, 0u);
    const struct {
      const char* step;
      int rest;  // the state the device comes to after the step's pause
    } steps[] = {{"first play", kPaused}, {"play after a short pause", kReleased}, {"play after a long pause", kPaused}};
    QWORD heard = 0;
    for (const auto& step : steps) {
      SCOPED_TRACE(step.step);
      // A device given back and opened again starts its file anew.
      std::streamoff written = 0;
      if (d.disk && audiolib_output_state() == kPaused) written = std::ifstream(disk, std::ios::ate | std::ios::binary).tellg();
      ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
      EXPECT_TRUE(wait_until([] { return audiolib_output_state() == kRunning; }, std::chrono::milliseconds(kWaitMs)));
      // The tone is heard on: the position moves on past where it was, and on the disk
      // the device writes the tone itself, not silence.
      EXPECT_TRUE(wait_until([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > heard + 44100 * 4 / 5; }, std::chrono::milliseconds(kWaitMs)));
      if (d.disk) EXPECT_TRUE(wait_until([&] { return loudest_on_disk(disk, written) > 0.4f; }, std::chrono::milliseconds(kWaitMs)));
      ASSERT_TRUE(BASS_ChannelPause(s));
      heard = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
      EXPECT_TRUE(wait_until([&] { return audiolib_output_state() == step.rest; }, std::chrono::milliseconds(kWaitMs)));
      EXPECT_EQ(BASS_ChannelIsActive(s), DWORD(BASS_ACTIVE_PAUSED));
      EXPECT_EQ(BASS_ChannelGetPosition(s, BASS_POS_BYTE), heard) << "a rested device moves nothing on";
    }
    ASSERT_TRUE(BASS_Encode_Stop(recording));
    // Everything heard was recorded, across the rests.
    const HSTREAM back = BASS_StreamCreateFile(FALSE, taken.c_str(), 0, 0, BASS_STREAM_DECODE);
    ASSERT_NE(back, 0u);
    EXPECT_GE(BASS_ChannelGetLength(back, BASS_POS_BYTE), heard);
    BASS_StreamFree(back);
    BASS_StreamFree(s);
  }
}

// The left channel of what the disk driver wrote to `path`, from byte `from` on.
std::vector<float> left_on_disk(const std::string& path, std::streamoff from) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(from);
  std::vector<float> left;
  float frame[2];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) left.push_back(frame[0]);
  return left;
}

TEST(OutputRest, APauseMidSoundEndsInAFadeAndThePlayAgainFadesIn) {
  TempDir dir;
  const std::string disk = dir.file("disk.raw"), kept = dir.file("kept.raw"), tone = dir.file("tone.wav");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  write_tone_wav(tone, 44100, 2, 30);  // 441 Hz at half scale
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  struct Engine {
    ~Engine() {
      BASS_Free();
      unsetenv("SDL_AUDIODRIVER");
      unsetenv("SDL_DISKAUDIOFILE");
    }
  } engine;
  const HSTREAM s = BASS_StreamCreateFile(FALSE, tone.c_str(), 0, 0, 0);
  ASSERT_NE(s, 0u);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  ASSERT_TRUE(wait_until([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > 44100 * 4 / 2; }, std::chrono::milliseconds(kWaitMs)));
  const std::streamoff at_pause = std::ifstream(disk, std::ios::ate | std::ios::binary).tellg();
  ASSERT_TRUE(BASS_ChannelPause(s));
  ASSERT_TRUE(wait_until([] { return audiolib_output_state() == kPaused; }, std::chrono::milliseconds(kWaitMs)));
  {
    const std::vector<float> after = left_on_disk(disk, at_pause);
    size_t end = after.size();
    while (end > 0 && std::fabs(after[end - 1]) < 1e-4f) --end;
    // The tenth of a second written ahead is not heard: at most the period under way,
    // the next one and the fade come after the pause.
    EXPECT_LT(end, 3000u);
    ASSERT_GE(end, 64u);
    float last = 0;
    for (size_t i = end - 64; i < end; ++i) last = std::max(last, std::fabs(after[i]));
    EXPECT_LT(last, 0.2f) << "the sound stops on a jump";
  }
  // Resting a while: the play may open the device anew, which starts its file again;
  // the file written so far is kept under a second name.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  const std::streamoff before_play = std::ifstream(disk, std::ios::ate | std::ios::binary).tellg();
  ASSERT_EQ(link(disk.c_str(), kept.c_str()), 0);
  std::remove(disk.c_str());
  const QWORD heard = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
  ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
  ASSERT_TRUE(wait_until([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > heard + 44100 * 4 / 5; }, std::chrono::milliseconds(kWaitMs)));
  const bool anew = std::ifstream(disk).good();
  const std::vector<float> again = anew ? left_on_disk(disk, 0) : left_on_disk(kept, before_play);
  size_t start = 0;
  while (start < again.size() && std::fabs(again[start]) < 1e-4f) ++start;
  ASSERT_LT(start + 44, again.size()) << "no sound after the play";
  float first = 0;  // over the first millisecond, a tenth of the tone's period
  for (size_t i = start; i < start + 44; ++i) first = std::max(first, std::fabs(again[i]));
  EXPECT_LT(first, 0.2f) << "the sound starts on a jump";
  // And it sounds on: the device opened anew is not left without sound while the old one
  // is closed. The tone is silent for a frame at most, at its crossings.
  size_t run = 0, longest = 0;
  for (size_t i = start; i < std::min(again.size(), start + 44100 / 6); ++i) {
    run = again[i] == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_LT(longest, 8u) << "the sound drops out after the play";
  BASS_StreamFree(s);
}

// A ramp that names its frames: the left channel counts them (to a thousand), the right
// one stays at half scale, so that frame k faded by g reads (count(k) * g, 0.5 * g).
float ramp_count(long long frame) { return static_cast<float>(1 + frame % 1000) / 4096.0f; }

DWORD CALLBACK ramp(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* frame = static_cast<long long*>(user);
  auto* out = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 8; ++i, ++*frame) {
    out[2 * i] = ramp_count(*frame);
    out[2 * i + 1] = 0.5f;
  }
  return length;
}

constexpr int kPeriod = 1024;  // the device's period: what its thread takes at a time

// What the disk driver writes, read a period at a time as it comes. Before a play the
// file is removed: the same device goes on in the old one, a device opened anew makes
// a new one.
class DiskPeriods {
 public:
  explicit DiskPeriods(std::string path) : path_(std::move(path)), in_(path_, std::ios::binary) {}
  void renew() {
    std::remove(path_.c_str());
    renewed_ = true;
  }
  bool next(std::vector<float>* period) {
    period->resize(2 * kPeriod);
    const auto bytes = static_cast<std::streamsize>(period->size() * sizeof(float));
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (in_.is_open()) {
        const std::streampos at = in_.tellg();
        if (in_.read(reinterpret_cast<char*>(period->data()), bytes)) return true;
        in_.clear();
        in_.seekg(at);  // the period is still being written
      }
      // The old file has nothing more: a new one, if any, holds what follows.
      if (!renewed_ || !std::ifstream(path_).good()) return false;
      in_ = std::ifstream(path_, std::ios::binary);
      renewed_ = false;
    }
    return false;
  }

 private:
  std::string path_;
  std::ifstream in_;
  bool renewed_ = false;
};

TEST(OutputRest, AFadeIsTheNextFramesWrittenScaledWhereverTheyAreKept) {
  TempDir dir;
  const std::string disk = dir.file("disk.raw");
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  struct Engine {
    ~Engine() {
      BASS_Free();
      unsetenv("SDL_AUDIODRIVER");
      unsetenv("SDL_DISKAUDIOFILE");
    }
  } engine;
  long long source = 0;
  const HSTREAM s = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, ramp, &source);
  ASSERT_NE(s, 0u);
  // The output keeps the last 8192 frames written; each fade is 5 ms. A period is taken
  // whole, the fade's with silence after it: each pause moves the sound on the periods
  // by a fade, and now and then a fade can start on the last frames kept and end on
  // the first, if the pause comes on the right period.
  constexpr int kFade = 44100 / 200, kKept = 8192;
  DiskPeriods periods(disk);
  std::vector<float> p;
  int64_t taken = 0;  // frames the device has taken from the output
  float last = 0;     // the left of the last frame taken before a fade
  int fades = 0, across = 0;
  // Reads on; each fade must be the frames that came next after the last one heard,
  // faded, then nothing.
  const auto read_on = [&] {
    while (periods.next(&p)) {
      if (std::all_of(p.begin(), p.end(), [](float v) { return v == 0; })) continue;  // the device paused
      if (p[2 * kPeriod - 1] != 0) {
        taken += kPeriod;
        last = p[2 * kPeriod - 2];
        continue;
      }
      SCOPED_TRACE("fade " + std::to_string(fades) + " at frame " + std::to_string(taken));
      const long long count = std::lround(last * 4096) - 1;
      int wrong = 0;
      for (int i = 0; i < kPeriod; ++i) {
        float gain = 0;
        if (i < kFade) gain = 1.0f - static_cast<float>(i + 1) / static_cast<float>(kFade);
        const bool right = p[2 * i] == (i < kFade ? ramp_count(count + 1 + i) * gain : 0) &&
                           p[2 * i + 1] == 0.5f * gain;
        if (!right && wrong++ < 3)
          ADD_FAILURE() << "frame " << i << " reads (" << p[2 * i] << ", " << p[2 * i + 1] << "), not ("
                        << (i < kFade ? ramp_count(count + 1 + i) * gain : 0) << ", " << 0.5f * gain << ")";
      }
      across += taken % kKept > kKept - kFade;
      taken += kFade;
      ++fades;
    }
  };
  for (int cycle = 0; cycle < 30 && across < 2; ++cycle) {
    SCOPED_TRACE("pause " + std::to_string(cycle));
    periods.renew();
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    const int64_t from = taken;
    ASSERT_TRUE(wait_until([&] { return read_on(), taken >= from + 2 * kPeriod; }, std::chrono::milliseconds(kWaitMs)));
    if (taken % kPeriod > kPeriod - kFade)
      wait_until([&] { return read_on(), taken % kKept > kKept - kFade; }, std::chrono::milliseconds(1000));
    ASSERT_TRUE(BASS_ChannelPause(s));
    ASSERT_TRUE(wait_until([] { return audiolib_output_state() == kPaused; }, std::chrono::milliseconds(kWaitMs)));
    read_on();
    ASSERT_EQ(fades, cycle + 1) << "the pause did not end in a fade";
  }
  EXPECT_GE(across, 1) << "no fade came across the end of what is kept";
  BASS_StreamFree(s);
}

}  // namespace
