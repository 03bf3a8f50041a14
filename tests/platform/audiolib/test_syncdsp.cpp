// DSP order and chunking, in-place changes, removal from inside a stage and from the
// UI thread while the mixer runs, sync removal; and a stress run of frees and removals.
#include "audio_fixtures.h"

#include <atomic>
#include <mutex>
#include <random>

using namespace fixtures;

namespace {

struct OrderLog {
  std::vector<int> calls;
  int max_frames = 0;
  int64_t total_frames = 0;
};

struct Stage {
  OrderLog* log;
  int id;
};

// Every stage shares one OrderLog and appends its id on each call, so the log holds the stage
// order for every chunk. Only stage 0 records sizes, so each chunk is counted once. length is in
// bytes; a stereo float frame is 2 x 4 = 8 bytes, so length / 8 gives frames.
void CALLBACK log_stage(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* s = static_cast<Stage*>(user);
  s->log->calls.push_back(s->id);
  if (s->id == 0) {
    s->log->max_frames = std::max<int>(s->log->max_frames, length / 8);
    s->log->total_frames += length / 8;
  }
}

// Works on the buffer in place. length / 4 is the count of floats, covering both channels.
void CALLBACK double_it(HDSP, DWORD, void* buffer, DWORD length, void*) {
  auto* f = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) f[i] *= 2;
}

class SyncDsp : public EngineTest {
 protected:
  // Each call writes a new numbered WAV, so streams in one test never share a file. The result is
  // a float decode channel that is read only through the caller's own calls.
  HSTREAM decode_tone(double seconds) {
    std::string wav = dir_.file("t" + std::to_string(++n_) + ".wav");
    write_tone_wav(wav, 44100, 2, seconds);
    return BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
  }
  int n_ = 0;
};

TEST_F(SyncDsp, HigherPriorityFirstEqualInInsertionOrderChunksOf4096) {
  HSTREAM h = decode_tone(1.0);
  OrderLog log;
  // Stages 1, 2 and 4 share the top priority and must run in insertion order, then stage 0 at
  // priority 0, then stage 3 at -5. That gives the expected order 1, 2, 4, 0, 3.
  const int priorities[] = {0, 10, 10, -5, 10};
  std::vector<Stage> stages;
  for (int i = 0; i < 5; ++i) stages.push_back(Stage{&log, i});
  for (int i = 0; i < 5; ++i) ASSERT_NE(BASS_ChannelSetDSP(h, log_stage, &stages[i], priorities[i]), 0u);
  std::vector<float> buf(20000 * 2);
  // 20000 frames x 8 bytes. The engine must serve this one request in chunks of at most 4096
  // frames, and the chunks seen by stage 0 must add up to exactly 20000.
  ASSERT_EQ(BASS_ChannelGetData(h, buf.data(), 20000 * 8), DWORD(20000 * 8));
  ASSERT_GE(log.calls.size(), 5u);
  // Only the first five calls are checked, because they are the first chunk's pass through all
  // stages. Later chunks repeat the same order.
  EXPECT_EQ(std::vector<int>(log.calls.begin(), log.calls.begin() + 5), (std::vector<int>{1, 2, 4, 0, 3}));
  EXPECT_LE(log.max_frames, 4096);
  EXPECT_EQ(log.total_frames, 20000);
}

TEST_F(SyncDsp, StagesChangeTheDataInPlace) {
  HSTREAM plain = decode_tone(0.1), doubled = decode_tone(0.1);
  ASSERT_NE(BASS_ChannelSetDSP(doubled, double_it, nullptr, 0), 0u);
  std::vector<float> a = decode_all(plain), b = decode_all(doubled);
  ASSERT_EQ(a.size(), b.size());
  // Every 13th sample is compared, which covers both channels and spreads along the whole tone.
  for (size_t i = 0; i < a.size(); i += 13) ASSERT_FLOAT_EQ(b[i], a[i] * 2);
}

struct SelfRemoving {
  HSTREAM channel = 0;
  HDSP handle = 0;
  std::atomic<int> calls{0};
};

// The stage removes itself from inside its own call. calls shows whether the engine ever calls it
// again on a later chunk.
void CALLBACK remove_self(HDSP handle, DWORD channel, void*, DWORD, void* user) {
  auto* s = static_cast<SelfRemoving*>(user);
  ++s->calls;
  BASS_ChannelRemoveDSP(channel, handle);
}

TEST_F(SyncDsp, StageRemovesItselfFromItsOwnCallback) {
  // Once on a decode channel (the caller's thread), once on the mixing thread.
  HSTREAM h = decode_tone(0.5);
  SelfRemoving s;
  s.handle = BASS_ChannelSetDSP(h, remove_self, &s, 0);
  // Decoding the whole stream gives the stage many chunks, but it must run on the first chunk
  // only.
  decode_all(h);
  EXPECT_EQ(s.calls, 1);

  std::string wav = dir_.file("played.wav");
  write_tone_wav(wav, 44100, 2, 1.0);
  HSTREAM p = BASS_StreamCreateFile(FALSE, wav.c_str(), 0, 0, BASS_SAMPLE_FLOAT);
  SelfRemoving q;
  q.handle = BASS_ChannelSetDSP(p, remove_self, &q, 0);
  ASSERT_TRUE(BASS_ChannelPlay(p, FALSE));
  ASSERT_TRUE(wait_until([&] { return q.calls > 0; }, std::chrono::milliseconds(1000)));
  // After the first call, this gives the mixing thread time for more blocks, so a second call
  // would show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(q.calls, 1);
  // The self-removal already invalidated the handle, so a second removal fails with a handle
  // error.
  EXPECT_FALSE(BASS_ChannelRemoveDSP(p, q.handle));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// A global counter, since the sync gets no user data here.
int g_end_calls = 0;
void CALLBACK count_end(HSYNC, DWORD, DWORD, void*) { ++g_end_calls; }

TEST_F(SyncDsp, RemovedSyncsAreNotCalledAndBadHandlesFail) {
  HSTREAM h = decode_tone(0.1);
  // Both syncs fire at the end of the stream. Removing one must leave exactly one call.
  HSYNC kept = BASS_ChannelSetSync(h, BASS_SYNC_END, 0, count_end, nullptr);
  HSYNC gone = BASS_ChannelSetSync(h, BASS_SYNC_END, 0, count_end, nullptr);
  ASSERT_NE(kept, 0u);
  ASSERT_NE(gone, kept);
  EXPECT_TRUE(BASS_ChannelRemoveSync(h, gone));
  // A handle that was already removed must not be removed twice.
  EXPECT_FALSE(BASS_ChannelRemoveSync(h, gone));
  decode_all(h);
  EXPECT_EQ(g_end_calls, 1);
  // Both calls must fail on this handle value and leave BASS_ERROR_HANDLE as the last error.
  EXPECT_EQ(BASS_ChannelSetSync(12345, BASS_SYNC_END, 0, count_end, nullptr), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
  EXPECT_EQ(BASS_ChannelSetDSP(12345, double_it, nullptr, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

// Stress: the mixing thread runs many streams whose stages and procedures are being
// removed and freed from this thread at random moments.
struct Noise {
  std::atomic<int> busy{0};
  std::atomic<bool> freed{false};
  std::atomic<bool> used_after_free{false};
};

DWORD CALLBACK noise_proc(HSTREAM, void* buffer, DWORD length, void* user) {
  auto* n = static_cast<Noise*>(user);
  // freed is set only after BASS_StreamFree or BASS_ChannelRemoveDSP has returned. Any call that
  // sees it set ran too late.
  if (n->freed) n->used_after_free = true;
  std::memset(buffer, 0, length);
  return length;
}

void CALLBACK busy_stage(HDSP, DWORD, void* buffer, DWORD length, void* user) {
  auto* n = static_cast<Noise*>(user);
  if (n->freed) n->used_after_free = true;
  ++n->busy;
  auto* f = static_cast<float*>(buffer);
  for (DWORD i = 0; i < length / 4; ++i) f[i] = f[i] * 0.5f + 0.001f;
}

TEST_F(SyncDsp, StressFreeAndRemoveWhileMixing) {
  // A 5 ms update period makes the mixing thread run often, so frees overlap its work more often.
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, 5);
  std::mt19937 rng(7);
  // Every Noise lives until the test ends, so a late callback still reads valid memory and can
  // record the misuse instead of crashing.
  std::vector<std::unique_ptr<Noise>> keep;
  for (int round = 0; round < 60; ++round) {
    struct Live {
      HSTREAM h;
      HDSP d;
      Noise* n;
    };
    std::vector<Live> live;
    for (int i = 0; i < 4; ++i) {
      keep.push_back(std::make_unique<Noise>());
      Noise* n = keep.back().get();
      HSTREAM h = BASS_StreamCreate(44100, 2, BASS_SAMPLE_FLOAT, noise_proc, n);
      ASSERT_NE(h, 0u);
      // A random priority from 0 to 2 varies where the stage sits in the chain.
      HDSP d = BASS_ChannelSetDSP(h, busy_stage, n, static_cast<int>(rng() % 3));
      ASSERT_TRUE(BASS_ChannelPlay(h, FALSE));
      live.push_back({h, d, n});
    }
    // A random wait of up to 3 ms moves the frees to different points of the mixer's cycle.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 3000));
    for (Live& l : live) {
      // Both orders are covered. If the stage is removed first, the later free must still work. If
      // the stream is freed first, its stages go with it and the removal must fail.
      if (rng() % 2) {
        ASSERT_TRUE(BASS_ChannelRemoveDSP(l.h, l.d));
        ASSERT_TRUE(BASS_StreamFree(l.h));
      } else {
        ASSERT_TRUE(BASS_StreamFree(l.h));
        EXPECT_FALSE(BASS_ChannelRemoveDSP(l.h, l.d));
      }
      // Once the calls return, the library never touches the stream's data again.
      l.n->freed = true;
    }
  }
  // This gives any stray mixer call time to happen before the flags are checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (auto& n : keep) EXPECT_FALSE(n->used_after_free);
}

}  // namespace
