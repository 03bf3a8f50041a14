// Engine set-up: init and free cycles, configuration, devices, plug-ins.
#include "audio_fixtures.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace fixtures;

namespace {

// -1 when stat fails, for example when the file does not exist yet.
long long fs_size(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Configuration values and a plug-in set up before BASS_Free must still be in effect after the
// next BASS_Init; the FLAC stream opened later depends on the plug-in still being loaded.
TEST(EngineSetup, InitFreeAndInitAgainKeepConfigAndPlugins) {
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_FALSE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_BUFFER, 300));
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 20));
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_CURVE_VOL, 1));
  EXPECT_TRUE(BASS_SetConfig(BASS_CONFIG_MIDI_VOICES, 64));
  EXPECT_TRUE(BASS_SetConfigPtr(BASS_CONFIG_NET_AGENT, "Agent/1.0"));
  EXPECT_NE(BASS_PluginLoad("bassflac.dll", 0), 0u);
  EXPECT_TRUE(BASS_Free());
  // Freeing an engine that is not running fails with BASS_ERROR_INIT.
  EXPECT_FALSE(BASS_Free());
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_BUFFER), 300u);
  EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_UPDATEPERIOD), 20u);
  EXPECT_EQ(BASS_GetConfig(BASS_CONFIG_MIDI_VOICES), 64u);
  TempDir dir;
  std::string wav = dir.file("t.wav"), flac = dir.file("t.flac");
  write_tone_wav(wav, 44100, 2, 0.1);
  ASSERT_TRUE(ffmpeg(wav, "-c:a flac", flac));
  EXPECT_NE(BASS_StreamCreateFile(FALSE, flac.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  // 0x7777 is not a config option, so the call fails with BASS_ERROR_ILLTYPE.
  EXPECT_FALSE(BASS_SetConfig(0x7777, 1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ILLTYPE);
  BASS_Free();
}

// Device 0 is "No sound", real devices count from 1, and the first index past the last both ends
// the listing and is refused by BASS_Init.
TEST(EngineSetup, DevicesFromOneNoSoundAtZeroFalsePastTheLast) {
  BASS_DEVICEINFO info{};
  ASSERT_TRUE(BASS_GetDeviceInfo(0, &info));
  EXPECT_STREQ(info.name, "No sound");
  DWORD n = 1;
  while (BASS_GetDeviceInfo(n, &info)) {
    EXPECT_TRUE(info.flags & BASS_DEVICE_ENABLED);
    ASSERT_NE(info.name, nullptr);
    ++n;
  }
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
  EXPECT_FALSE(BASS_Init(static_cast<int>(n), 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DEVICE);
}

// Declared ahead so the driver test can pass it before its definition further down.
DWORD CALLBACK short_proc(HSTREAM, void* buffer, DWORD length, void* user);

// SDL_AUDIODRIVER naming several drivers lists each one's devices in turn: dummy's and
// disk's, one each, of the same name. The second is the disk, which writes what it
// plays to its file; names that no driver answers list nothing.
TEST(EngineSetup, SeveralNamedDriversListTheirDevicesInTurn) {
  TempDir dir;
  const std::string disk = dir.file("disk.raw");
  // The variables must be set before the listing, which reads them.
  setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
  setenv("SDL_AUDIODRIVER", "dummy,disk", 1);
  BASS_DEVICEINFO info{};
  std::vector<std::string> names;
  std::vector<DWORD> flags;
  for (DWORD n = 1; BASS_GetDeviceInfo(n, &info); ++n) {
    names.push_back(info.name);
    flags.push_back(info.flags);
  }
  ASSERT_EQ(names, (std::vector<std::string>{"System audio output device", "System audio output device"}));
  EXPECT_EQ(flags[0], DWORD(BASS_DEVICE_ENABLED | BASS_DEVICE_DEFAULT));
  EXPECT_EQ(flags[1], DWORD(BASS_DEVICE_ENABLED));

  const struct {
    int asked;
    DWORD used;
    bool writes_disk;
  } cases[] = {{2, 2, true}, {1, 1, false}, {-1, 1, false}, {2, 2, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.asked);
    // Removing the file first means a non-zero size comes only from this run.
    std::remove(disk.c_str());
    ASSERT_TRUE(BASS_Init(c.asked, 44100, 0, nullptr, nullptr));
    EXPECT_EQ(BASS_GetDevice(), c.used);
    ASSERT_TRUE(BASS_GetDeviceInfo(c.used, &info));
    EXPECT_TRUE(info.flags & BASS_DEVICE_INIT);
    // With two devices, 3 - used is the other one, and it must stay uninitialised.
    ASSERT_TRUE(BASS_GetDeviceInfo(3 - c.used, &info));
    EXPECT_FALSE(info.flags & BASS_DEVICE_INIT);
    int left = 1000;
    HSTREAM s = BASS_StreamCreate(44100, 2, 0, short_proc, &left);
    ASSERT_TRUE(BASS_ChannelPlay(s, FALSE));
    // Flags 0 make a 16-bit stereo stream, 4 bytes per frame, so 70560 bytes is 17640 frames, 0.4
    // s.
    EXPECT_TRUE(wait_until([&] { return BASS_ChannelGetPosition(s, BASS_POS_BYTE) > 44100 * 8 / 5; }, std::chrono::milliseconds(5000)));
    EXPECT_EQ(fs_size(disk) > 0, c.writes_disk);
    BASS_Free();
  }

  // With no listed driver found, the device list is empty and a default init falls back to device
  // 0.
  setenv("SDL_AUDIODRIVER", "no-such-driver,nor-this-one", 1);
  EXPECT_FALSE(BASS_GetDeviceInfo(1, &info));
  ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  EXPECT_EQ(BASS_GetDevice(), 0u);  // the null output
  BASS_Free();
  // Cleared so that the drivers chosen here do not reach later tests.
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");
}

// A short played stream: a few blocks of silence, then its end.
DWORD CALLBACK short_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  // user points to a block counter: a count of 4 gives three full blocks and ends on the fourth
  // call.
  auto* left = static_cast<int*>(user);
  std::memset(buffer, 0, length);
  return --*left > 0 ? length : length | BASS_STREAMPROC_END;
}

// Atomic because the sync callbacks write them on the mixer thread while the test thread polls
// them.
std::atomic<int> g_restarts{0};
std::atomic<int> g_second_ends{0};
// Counts a restart only when both the free and the new init succeed.
void CALLBACK restart_engine(HSYNC, DWORD, DWORD, void*) {
  // On the mixer thread: the engine is freed and started again from here.
  if (BASS_Free() && BASS_Init(0, 44100, 0, nullptr, nullptr)) ++g_restarts;
}
void CALLBACK count_second_end(HSYNC, DWORD, DWORD, void*) { ++g_second_ends; }

// The first stream, with its sync, disappears with the engine freed inside that sync; a second
// stream reaching its end shows the new engine runs.
TEST(EngineSetup, FreeAndInitAgainFromACallbackOnTheMixerThread) {
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
  int left = 4, second_left = 4;
  HSTREAM first = BASS_StreamCreate(44100, 2, 0, short_proc, &left);
  ASSERT_NE(BASS_ChannelSetSync(first, BASS_SYNC_END, 0, restart_engine, nullptr), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(first, FALSE));
  ASSERT_TRUE(wait_until([] { return g_restarts > 0; }, std::chrono::milliseconds(20000)));
  // The new engine mixes: a stream played on it reaches its end.
  HSTREAM second = BASS_StreamCreate(44100, 2, 0, short_proc, &second_left);
  ASSERT_NE(second, 0u);
  ASSERT_NE(BASS_ChannelSetSync(second, BASS_SYNC_END, 0, count_second_end, nullptr), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(second, FALSE));
  EXPECT_TRUE(wait_until([] { return g_second_ends > 0; }, std::chrono::milliseconds(20000)));
  EXPECT_TRUE(BASS_Free());
}

// A plug-in's file name and whether BASS_PluginLoad is expected to return a handle.
struct PluginCase {
  const char* path;
  bool loads;
};

class Plugins : public ::testing::TestWithParam<PluginCase> {};

TEST_P(Plugins, LoadWhenTheirFormatsAreThere) {
  HPLUGIN h = BASS_PluginLoad(GetParam().path, 0);
  EXPECT_EQ(h != 0, GetParam().loads) << GetParam().path;
}

// Both a full path and bare names are tried; the last three are expected to fail to load.
INSTANTIATE_TEST_SUITE_P(
    Names, Plugins,
    ::testing::Values(PluginCase{"/opt/app/lib/bassflac.dll", true}, PluginCase{"bassopus.dll", true},
                      PluginCase{"basswma.dll", true}, PluginCase{"basswv.dll", true},
                      PluginCase{"bassape.dll", true}, PluginCase{"bassalac.dll", true},
                      PluginCase{"bassmidi.dll", true}, PluginCase{"bassdsd.dll", true},
                      PluginCase{"basshls.dll", true}, PluginCase{"bass_aac.dll", true},
                      PluginCase{"basscd.dll", false}, PluginCase{"bassmix.dll", false},
                      PluginCase{"unknown.dll", false}));

}  // namespace
