// Played streams on the clock-paced null device: real-time end syncs, positions of
// what is heard through pause, resume and stop, stream procedures, frequency.
#include "audio_fixtures.h"

#include <atomic>

using namespace fixtures;
using Clock = std::chrono::steady_clock;

namespace {

struct EndRecord {
  std::atomic<int> count{0};
  std::atomic<bool> on_other_thread{false};
  Clock::time_point when;
  std::thread::id main = std::this_thread::get_id();
};

void CALLBACK record_end(HSYNC, DWORD, DWORD, void* user) {
  auto* r = static_cast<EndRecord*>(user);
  r->when = Clock::now();
  r->on_other_thread = std::this_thread::get_id() != r->main;
  ++r->count;
}

double position_seconds(HSTREAM h) {
  return BASS_ChannelBytes2Seconds(h, BASS_ChannelGetPosition(h, BASS_POS_BYTE));
}

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

class Playback : public EngineTest {
 protected:
  HSTREAM open_tone(double seconds) {
    std::string wav = dir_.file("tone" + std::to_string(++n_) + ".wav");
    write_tone_wav(wav, 44100, 2, seconds);
    return BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
  }
  int n_ = 0;
};

TEST_F(Playback, EndSyncArrivesInRealTimeOnALibraryThread) {
  HSTREAM h = open_tone(0.4);
  ASSERT_NE(h, 0u);
  EndRecord rec;
  ASSERT_NE(BASS_ChannelSetSync(h, BASS_SYNC_END, 0, record_end, &rec), 0u);
  auto start = Clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PLAYING));
  ASSERT_TRUE(wait_until([&] { return rec.count > 0; }, std::chrono::milliseconds(3000)));
  double elapsed = std::chrono::duration<double>(rec.when - start).count();
  EXPECT_GE(elapsed, 0.38);
  EXPECT_LE(elapsed, 0.75);
  EXPECT_TRUE(rec.on_other_thread);
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), BASS_ChannelGetLength(h, BASS_POS_BYTE));
  sleep_ms(100);
  EXPECT_EQ(rec.count, 1);
}

TEST_F(Playback, PauseResumeAndStopKeepWhatWasHeard) {
  // Bounds come from the time that really passed, so a loaded machine that oversleeps
  // does not fail the test; what is heard lags what was decoded by the output's queue.
  using Clock = std::chrono::steady_clock;
  const auto seconds_since = [](Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
  };
  constexpr double kLatency = 0.25;
  HSTREAM h = open_tone(3.0);
  ASSERT_NE(h, 0u);
  EXPECT_EQ(position_seconds(h), 0.0);
  auto t = Clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  sleep_ms(300);
  double during = position_seconds(h);
  double elapsed = seconds_since(t);
  EXPECT_GT(during, elapsed - kLatency);
  EXPECT_LT(during, elapsed + 0.05);

  ASSERT_TRUE(BASS_ChannelPause(h));
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_PAUSED));
  double paused = position_seconds(h);
  EXPECT_GE(paused, during - 0.01);
  EXPECT_LT(paused, during + 0.05 + seconds_since(t) - elapsed);
  sleep_ms(200);
  EXPECT_EQ(position_seconds(h), paused);

  t = Clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));  // resumes, does not restart
  sleep_ms(250);
  double resumed = position_seconds(h);
  elapsed = seconds_since(t);
  EXPECT_GT(resumed, paused + elapsed - kLatency);
  EXPECT_LT(resumed, paused + elapsed + 0.05);

  t = Clock::now();
  ASSERT_TRUE(BASS_ChannelStop(h));
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  double stopped = position_seconds(h);
  EXPECT_GE(stopped, resumed - 0.01);
  EXPECT_LT(stopped, resumed + 0.05 + seconds_since(t));
  sleep_ms(150);
  EXPECT_EQ(position_seconds(h), stopped);
  t = Clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  sleep_ms(100);
  EXPECT_GE(position_seconds(h), stopped);
  EXPECT_LT(position_seconds(h), stopped + seconds_since(t) + 0.05);

  // A seek while playing is heard from the new place.
  ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelSeconds2Bytes(h, 2.0), BASS_POS_BYTE | BASS_POS_FLUSH));
  t = Clock::now();
  double at = position_seconds(h);
  EXPECT_NEAR(at, 2.0, 0.02);
  sleep_ms(300);  // the data queued before the seek is still heard first
  elapsed = seconds_since(t);
  EXPECT_GT(position_seconds(h), 2.0 + elapsed - kLatency);
  EXPECT_LT(position_seconds(h), 2.0 + elapsed + 0.05);
}

TEST_F(Playback, SeekToTheEndEndsTheStream) {
  HSTREAM h = open_tone(3.0);
  ASSERT_NE(h, 0u);
  EndRecord rec;
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, record_end, &rec);
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  sleep_ms(50);
  ASSERT_TRUE(BASS_ChannelSetPosition(h, BASS_ChannelGetLength(h, BASS_POS_BYTE), BASS_POS_BYTE));
  ASSERT_TRUE(wait_until([&] { return rec.count > 0; }, std::chrono::milliseconds(1000)));
  EXPECT_EQ(BASS_ChannelIsActive(h), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_FALSE(BASS_ChannelSetPosition(h, BASS_ChannelGetLength(h, BASS_POS_BYTE) + 8, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
}

TEST_F(Playback, FrequencyAttributeChangesSpeed) {
  HSTREAM h = open_tone(0.6);
  ASSERT_NE(h, 0u);
  float f = 0;
  ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &f));
  EXPECT_EQ(f, 44100.0f);
  ASSERT_TRUE(BASS_ChannelSetAttribute(h, BASS_ATTRIB_FREQ, 88200));
  ASSERT_TRUE(BASS_ChannelGetAttribute(h, BASS_ATTRIB_FREQ, &f));
  EXPECT_EQ(f, 88200.0f);
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(h, &info));
  EXPECT_EQ(info.freq, 44100u);  // the rate at creation
  EndRecord rec;
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, record_end, &rec);
  auto start = Clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(wait_until([&] { return rec.count > 0; }, std::chrono::milliseconds(2000)));
  double elapsed = std::chrono::duration<double>(rec.when - start).count();
  EXPECT_GE(elapsed, 0.28);
  EXPECT_LE(elapsed, 0.5);
}

struct ProcState {
  int64_t frames_left;
  int64_t produced = 0;
  std::atomic<int64_t> dsp_frames{0};
};

DWORD CALLBACK finite_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* s = static_cast<ProcState*>(user);
  int64_t frames = std::min<int64_t>(length / 8, s->frames_left);
  auto* f = static_cast<float*>(buffer);
  for (int64_t i = 0; i < frames * 2; ++i) f[i] = 0.25f;
  s->frames_left -= frames;
  s->produced += frames;
  DWORD bytes = static_cast<DWORD>(frames * 8);
  return s->frames_left == 0 ? bytes | BASS_STREAMPROC_END : bytes;
}

void CALLBACK count_frames(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* s = static_cast<ProcState*>(user);
  s->dsp_frames += length / 8;
}

TEST_F(Playback, StreamProcedureEndPlaysItsLastData) {
  ProcState state{13230};  // 0.3 s, the last piece returned together with END
  HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, finite_proc, &state);
  ASSERT_NE(h, 0u);
  ASSERT_NE(BASS_ChannelSetDSP(h, count_frames, &state, 0), 0u);
  EndRecord rec;
  BASS_ChannelSetSync(h, BASS_SYNC_END, 0, record_end, &rec);
  auto start = Clock::now();
  ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
  ASSERT_TRUE(wait_until([&] { return rec.count > 0; }, std::chrono::milliseconds(2000)));
  double elapsed = std::chrono::duration<double>(rec.when - start).count();
  EXPECT_GE(elapsed, 0.28);
  EXPECT_LE(elapsed, 0.6);
  EXPECT_EQ(state.produced, 13230);
  EXPECT_EQ(state.dsp_frames, 13230);
  EXPECT_EQ(BASS_ChannelGetPosition(h, BASS_POS_BYTE), QWORD(13230 * 8));
}

TEST_F(Playback, GoneHandlesAreReportedAndFreeIsHarmless) {
  HSTREAM a = open_tone(0.2), b = open_tone(0.2);
  ASSERT_NE(a, 0u);
  ASSERT_NE(a, b);
  ASSERT_TRUE(BASS_ChannelPlay(a, FALSE));
  EXPECT_TRUE(BASS_StreamFree(a));
  EXPECT_FALSE(BASS_StreamFree(a));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_FALSE(BASS_StreamFree(0));
  EXPECT_EQ(BASS_ChannelIsActive(a), DWORD(BASS_ACTIVE_STOPPED));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_EQ(BASS_ChannelGetLength(a, BASS_POS_BYTE), QWORD(-1));
  EXPECT_EQ(BASS_ChannelGetPosition(a, BASS_POS_BYTE), QWORD(-1));
  HSTREAM c = open_tone(0.2);
  EXPECT_NE(c, a);  // handles are never reused
  EXPECT_NE(c, b);
  BASS_Free();
  EXPECT_FALSE(BASS_StreamFree(b));  // freed with the engine
  EXPECT_EQ(BASS_ChannelIsActive(b), DWORD(BASS_ACTIVE_STOPPED));
  ASSERT_TRUE(BASS_Init(0, 44100, 0, nullptr, nullptr));
}

TEST_F(Playback, DecodeChannelsAreNotPlayed) {
  std::string wav = dir_.file("d.wav");
  write_tone_wav(wav, 44100, 2, 0.2);
  HSTREAM h = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE);
  EXPECT_FALSE(BASS_ChannelPlay(h, FALSE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
}

}  // namespace
