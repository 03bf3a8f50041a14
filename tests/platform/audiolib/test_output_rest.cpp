// The output while nothing plays: the device pauses, then is given back, and the mixer
// sleeps; a play or an unpause brings the sound back, on the null device and on SDL's
// disk driver, which writes what it plays to its file.
#include "audio_fixtures.h"

#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bassenc.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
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
    EXPECT_TRUE(wait_until([] { return audiolib_output_state() == kReleased; }, kWaitMs));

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
      EXPECT_TRUE(wait_until([] { return audiolib_output_state() == kRunning; }, kWaitMs));
      // The tone is heard on: the position moves on past where it was, and on the disk
      // the device writes the tone itself, not silence.
      EXPECT_TRUE(wait_until([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > heard + 44100 * 4 / 5; }, kWaitMs));
      if (d.disk) EXPECT_TRUE(wait_until([&] { return loudest_on_disk(disk, written) > 0.4f; }, kWaitMs));
      ASSERT_TRUE(BASS_ChannelPause(s));
      heard = BASS_ChannelGetPosition(s, BASS_POS_BYTE);
      EXPECT_TRUE(wait_until([&] { return audiolib_output_state() == step.rest; }, kWaitMs));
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

}  // namespace
