#include "platform/audiolib/audiolib_mixer.h"
#include "platform/audiolib/audiolib_test.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace audiolib {

namespace {

// Never destroyed, so that neither exit() nor the end of main destroys a running
// thread or what it uses.
struct Mixer {
  std::mutex wake_lock;  // for wake and woken
  std::condition_variable wake;
  bool woken = false;  // a wake came since the loop last looked: nothing is missed while it sleeps
  std::mutex control;  // starting and stopping
  std::unique_ptr<Output> output;
  // The output of a thread stopped from inside its own callback, until it leaves.
  std::vector<std::unique_ptr<Output>> retired;
  std::thread thread;
  std::mutex done_lock;  // for done, finished and left
  std::condition_variable done;
  uint64_t finished = 0;  // the last run whose loop has ended
  std::vector<uint64_t> left;  // runs whose thread a stop gave up on, still running
};
Mixer& g_mixer = *new Mixer;
std::atomic<bool> g_running{false};
std::atomic<uint64_t> g_run{0};  // each start is a new run; a loop of an older one ends
thread_local bool t_retired = false;  // this mixer thread was stopped from its own callback
std::atomic<int64_t> g_played{0};
std::atomic<int64_t> g_write_frame{0};
std::atomic<int> g_rate{44100};
std::atomic<int> g_output_state{static_cast<int>(OutputState::running)};

// A pause and a play again soon after keep the device; past this it is given back.
constexpr auto kReleaseAfter = std::chrono::seconds(2);

constexpr int kPull = 1024;

// The settings a block is mixed with, read once per block.
struct MixConfig {
  bool curve_vol = false;
  int stream_volume = 10000;  // BASS_CONFIG_GVOL_STREAM
};

float volume_gain(float vol, bool curve) {
  if (vol <= 0) return 0;
  if (curve) {
    // Logarithmic curve: 0..1 spans -100 dB..0 dB.
    return std::pow(10.0f, (std::min(vol, 1.0f) - 1.0f) * 5.0f) * std::max(vol, 1.0f);
  }
  return vol;
}

// Makes sure frames up to `need` (relative to pending_start) are pulled.
bool fill_pending(Channel& ch, int64_t need, std::vector<PendingSync>& due) {
  int64_t have = static_cast<int64_t>(ch.pending.size()) / ch.chans;
  float tmp[kPull * 8];
  int per = std::max<int>(1, kPull * 8 / static_cast<int>(ch.chans));
  per = std::min(per, kPull);
  while (have <= need && !ch.source_done) {
    int got = pull_frames(ch, tmp, per, due);
    if (got <= 0) break;
    ch.pending.insert(ch.pending.end(), tmp, tmp + got * ch.chans);
    have += got;
    if (got < per && !ch.source_done) break;  // stalled
  }
  return have > need;
}

void drop_consumed(Channel& ch) {
  int64_t consumed = static_cast<int64_t>(std::floor(ch.read_head)) - ch.pending_start;
  if (consumed > 4096) {
    ch.pending.erase(ch.pending.begin(), ch.pending.begin() + consumed * ch.chans);
    ch.pending_start += consumed;
  }
}

void mix_channel(Channel& ch, const MixConfig& cfg, int64_t start, int frames, float* acc,
                 std::vector<PendingSync>& due) {
  double rate = ch.attr_freq > 0 ? ch.attr_freq : ch.freq;
  double step = rate / g_rate.load();
  float gain = volume_gain(ch.attr_vol, cfg.curve_vol) * cfg.stream_volume / 10000.0f;
  float lg = gain * std::min(1.0f, 1.0f - ch.attr_pan);
  float rg = gain * std::min(1.0f, 1.0f + ch.attr_pan);
  PlayMark mark{start, ch.read_head, step, 0};
  const float ramp_step = 1.0f / static_cast<float>(ramp_frames());
  int i = 0;
  bool ended = false;
  for (; i < frames; ++i) {
    double rel = ch.read_head - ch.pending_start;
    int64_t idx = static_cast<int64_t>(std::floor(rel));
    double frac = rel - idx;
    int64_t need = frac > 0 ? idx + 1 : idx;
    // Most frames are already pulled; that test costs no division.
    const bool pulled = static_cast<size_t>(need + 1) * ch.chans <= ch.pending.size();
    if (!pulled && !fill_pending(ch, need, due)) {
      int64_t have = static_cast<int64_t>(ch.pending.size()) / ch.chans;
      if (!ch.source_done) break;  // stalled: silence until data comes
      if (idx >= have) {
        ended = true;
        break;
      }
      frac = 0;  // the very last frame
    }
    const float* a = &ch.pending[idx * ch.chans];
    const float* b = frac > 0 ? a + ch.chans : a;
    float l, r;
    if (ch.chans == 1) {
      l = r = a[0] + (b[0] - a[0]) * static_cast<float>(frac);
    } else {
      l = a[0] + (b[0] - a[0]) * static_cast<float>(frac);
      r = a[1] + (b[1] - a[1]) * static_cast<float>(frac);
    }
    if (ch.ramp_in > 0) {
      const float ramp = 1.0f - static_cast<float>(ch.ramp_in--) * ramp_step;
      l *= ramp;
      r *= ramp;
    }
    acc[i * 2] += l * lg;
    acc[i * 2 + 1] += r * rg;
    ch.read_head += step;
    if ((i & 1023) == 1023) drop_consumed(ch);
  }
  drop_consumed(ch);
  mark.frames = i;
  if (i > 0) ch.marks.push_back(mark);
  if (!ended && ch.source_done) {
    int64_t have = static_cast<int64_t>(ch.pending.size()) / ch.chans;
    ended = ch.read_head - ch.pending_start >= have;
  }
  if (ended && ch.end_device_frame < 0) {
    ch.end_device_frame = start + i;
    collect_syncs(ch, BASS_SYNC_END, 0, due);  // mix-time ones only (see collect_syncs)
  }
}

// Returns the output frame at which the next end is heard, -1 when none is coming.
int64_t check_heard_ends(const std::vector<ChannelPtr>& channels, int64_t played,
                         std::vector<PendingSync>& due) {
  int64_t next_end = -1;
  for (const ChannelPtr& ch : channels) {
    if (ch->is_decode()) continue;  // see mixer_loop
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    while (ch->marks.size() > 1 &&
           ch->marks.front().device_frame + ch->marks.front().frames <= played)
      ch->marks.pop_front();
    if (ch->dead || ch->state != BASS_ACTIVE_PLAYING || ch->end_device_frame < 0) continue;
    if (played < ch->end_device_frame) {
      if (next_end < 0 || ch->end_device_frame < next_end) next_end = ch->end_device_frame;
      continue;
    }
    ch->state = BASS_ACTIVE_STOPPED;
    ch->end_device_frame = -1;
    ch->marks.clear();
    ch->end_synced = true;
    collect_syncs(*ch, BASS_SYNC_END, 1, due);
  }
  return next_end;
}

// A channel the output is there for: one playing, or one whose end is still to be heard.
bool any_playing(const std::vector<ChannelPtr>& channels) {
  for (const ChannelPtr& ch : channels) {
    if (ch->is_decode()) continue;  // see mixer_loop
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    if (!ch->dead && ch->state == BASS_ACTIVE_PLAYING) return true;
  }
  return false;
}

bool current(uint64_t run) { return g_running.load() && g_run.load() == run; }

void set_output_state(OutputState state) { g_output_state.store(static_cast<int>(state)); }

// Sleeps in `wait` until a wake or the end of the run; false when the run ended.
template <class Wait>
bool sleep_for_wake(uint64_t run, Wait wait) {
  std::unique_lock<std::mutex> lk(g_mixer.wake_lock);
  wait(lk, [&] { return g_mixer.woken || !current(run); });
  g_mixer.woken = false;
  return current(run);
}

void mixer_loop(uint64_t run, Output* output) {
  std::vector<float> acc;
  std::vector<PendingSync> due;
  std::vector<ChannelPtr> channels;
  OutputState state = OutputState::running;
  std::chrono::steady_clock::time_point paused_at;
  int top_ups = 0;  // blocks written in a row without a sleep
  while (current(run)) {
    Output& out = *output;
    all_channels(channels);
    const bool wanted = any_playing(channels);
    // What was written ahead of a pause or a stop is not heard: it ends in a fade where
    // the sound was left.
    if (!wanted && state == OutputState::running) out.fade_out(ramp_frames());
    if (!wanted && state == OutputState::running && out.played() >= out.written()) {
      // Everything written was handed over: the device and this thread rest.
      out.pause();
      g_played.store(out.played());
      state = OutputState::paused;
      paused_at = std::chrono::steady_clock::now();
      set_output_state(state);
    }
    if (state != OutputState::running) {
      if (!wanted) {
        channels.clear();
        if (state == OutputState::paused && std::chrono::steady_clock::now() - paused_at >= kReleaseAfter) {
          out.release();
          state = OutputState::released;
          set_output_state(state);
        }
        bool go_on;
        if (state == OutputState::paused)
          go_on = sleep_for_wake(run, [&](auto& lk, auto woken) {
            g_mixer.wake.wait_until(lk, paused_at + kReleaseAfter, woken);
          });
        else
          go_on = sleep_for_wake(run, [&](auto& lk, auto woken) { g_mixer.wake.wait(lk, woken); });
        if (!go_on) break;
        continue;
      }
      out.resume();
      state = OutputState::running;
      set_output_state(state);
    }
    int rate = out.rate();
    int64_t played = out.played();
    g_played.store(played);
    int period = config_value(BASS_CONFIG_UPDATEPERIOD);
    int ahead_ms = std::min(period + 30, config_value(BASS_CONFIG_BUFFER));
    int64_t target = static_cast<int64_t>(rate) * ahead_ms / 1000;
    int64_t ahead = out.written() - played;
    bool short_of_target = false;
    // With nothing to play nothing more is written, so that the device drains and rests.
    if (wanted && ahead < target) {
      int frames = static_cast<int>(std::min<int64_t>(target - ahead, 4096));
      // A block is 4096 frames at most: after a resume or a late wake-up the rest
      // follows at once, not a sleep later (a few blocks over at most, whatever the
      // output tells).
      short_of_target = target - ahead > frames;
      int64_t start = out.block_start();
      g_write_frame.store(start);
      acc.assign(static_cast<size_t>(frames) * 2, 0.0f);
      MixConfig cfg;
      cfg.curve_vol = config_value(BASS_CONFIG_CURVE_VOL) != 0;
      cfg.stream_volume = config_value(BASS_CONFIG_GVOL_STREAM);
      for (const ChannelPtr& ch : channels) {
        // A decoding channel is never mixed, and another thread may hold its lock for
        // a whole pull: waiting on it would stall the mix and cost both threads a
        // sleep and a wake-up. Its flags are fixed before it is registered.
        if (ch->is_decode()) continue;
        std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
        if (ch->dead || ch->state != BASS_ACTIVE_PLAYING) continue;
        if (ch->end_device_frame >= 0) continue;
        mix_channel(*ch, cfg, start, frames, acc.data(), due);
      }
      out.write(acc.data(), frames);
      g_write_frame.store(out.written());
      fire_syncs(due);
      due.clear();
    }
    played = out.played();
    const int64_t next_end = check_heard_ends(channels, played, due);
    fire_syncs(due);
    due.clear();
    channels.clear();  // a freed channel is not kept alive while the mixer waits
    if (short_of_target && ++top_ups < 8) continue;
    top_ups = 0;
    // Each wake-up costs both the CPU and a switch; a buffer of a period and more ahead
    // allows a sleep of a good part of it. An end comes to be heard on time all the same.
    int sleep_ms = std::clamp(period / 2, 2, 50);
    if (next_end >= 0) sleep_ms = std::clamp(static_cast<int>((next_end - played) * 1000 / rate) + 1, 1, sleep_ms);
    const auto pause = std::chrono::milliseconds(sleep_ms);
    if (!sleep_for_wake(run, [&](auto& lk, auto woken) { g_mixer.wake.wait_for(lk, pause, woken); })) break;
  }
  bool left = false;
  {
    std::lock_guard<std::mutex> g(g_mixer.done_lock);
    g_mixer.finished = std::max(g_mixer.finished, run);
    g_mixer.done.notify_all();
    auto& l = g_mixer.left;
    left = std::find(l.begin(), l.end(), run) != l.end();
    l.erase(std::remove(l.begin(), l.end(), run), l.end());
  }
  if (!t_retired && !left) return;
  // Nobody waits for this thread any more: it closes its own output, outside the lock,
  // so that a device stuck in its close holds nobody else.
  std::unique_ptr<Output> own;
  {
    std::lock_guard<std::mutex> c(g_mixer.control);
    auto& r = g_mixer.retired;
    auto it = std::find_if(r.begin(), r.end(), [&](const auto& o) { return o.get() == output; });
    if (it == r.end()) return;
    own = std::move(*it);
    r.erase(it);
  }
}

}  // namespace

void start_mixer(std::unique_ptr<Output> out) {
  std::lock_guard<std::mutex> c(g_mixer.control);
  g_rate.store(out->rate());
  g_played.store(0);
  g_write_frame.store(0);
  set_output_state(OutputState::running);
  g_mixer.output = std::move(out);
  uint64_t run = g_run.fetch_add(1) + 1;
  g_running.store(true);
  g_mixer.thread = std::thread(mixer_loop, run, g_mixer.output.get());
}

namespace {

using Clock = std::chrono::steady_clock;

// Closes `out` on a thread of its own, waiting until `until` at most: a device whose
// thread is stuck in the sound system then holds that thread, not the caller. True when
// it closed in time.
bool close_output_by(std::unique_ptr<Output> out, Clock::time_point until) {
  if (!out) return true;
  struct Closing {
    std::mutex lock;
    std::condition_variable done;
    bool closed = false;
  };
  auto closing = std::make_shared<Closing>();
  std::thread([out = std::move(out), closing]() mutable {
    out.reset();
    std::lock_guard<std::mutex> g(closing->lock);
    closing->closed = true;
    closing->done.notify_all();
  }).detach();
  std::unique_lock<std::mutex> g(closing->lock);
  return closing->done.wait_until(g, until, [&] { return closing->closed; });
}

bool none_left() {
  std::lock_guard<std::mutex> g(g_mixer.done_lock);
  return g_mixer.left.empty();
}

}  // namespace

bool stop_mixer(std::chrono::milliseconds limit) {
  const Clock::time_point until = Clock::now() + limit;
  std::lock_guard<std::mutex> c(g_mixer.control);
  {
    std::lock_guard<std::mutex> lk(g_mixer.wake_lock);
    g_running.store(false);
  }
  g_mixer.wake.notify_all();
  // A write waiting on a device's close ends its wait.
  if (g_mixer.output) g_mixer.output->stop_soon();
  if (!g_mixer.thread.joinable()) {
    close_output_by(std::move(g_mixer.output), until);
    return none_left();
  }
  if (g_mixer.thread.get_id() == std::this_thread::get_id()) {
    // Called from a sync or DSP procedure: the loop ends when the callback returns,
    // and it closes its output then.
    g_mixer.retired.push_back(std::move(g_mixer.output));
    t_retired = true;
    g_mixer.thread.detach();
    return true;
  }
  {
    const uint64_t run = g_run.load();
    std::unique_lock<std::mutex> g(g_mixer.done_lock);
    if (!g_mixer.done.wait_until(g, until, [&] { return g_mixer.finished >= run; })) {
      // It keeps its output, and closes it as it ends.
      g_mixer.left.push_back(run);
      g_mixer.retired.push_back(std::move(g_mixer.output));
      g_mixer.thread.detach();
      return false;
    }
  }
  g_mixer.thread.join();
  close_output_by(std::move(g_mixer.output), until);
  return none_left();
}

void wake_mixer() {
  {
    std::lock_guard<std::mutex> lk(g_mixer.wake_lock);
    g_mixer.woken = true;
  }
  g_mixer.wake.notify_all();
}

OutputState output_state() { return static_cast<OutputState>(g_output_state.load()); }

int device_rate() { return g_rate.load(); }
int ramp_frames() { return std::max(1, g_rate.load() / 200); }
int64_t device_write_frame() { return g_write_frame.load(); }

double heard_frame(Channel& ch) {
  SORVELIN_EXPECT_HELD(ch.lock);
  int64_t played = g_played.load();
  while (ch.marks.size() > 1 &&
         ch.marks.front().device_frame + ch.marks.front().frames <= played)
    ch.marks.pop_front();
  if (ch.marks.empty()) return ch.read_head;
  const PlayMark& m = ch.marks.front();
  if (played <= m.device_frame) return m.source_frame;
  if (played < m.device_frame + m.frames) return m.source_frame + (played - m.device_frame) * m.step;
  return m.source_frame + m.frames * m.step;
}

void reset_play(Channel& ch, int64_t frame) {
  ch.marks.clear();
  ch.end_device_frame = -1;
  auto src = ch.source;
  if (src && src->can_seek()) {
    src->seek(frame);
    ch.decoded = frame;
    ch.source_done = false;
    ch.end_synced = false;
    ch.pending.clear();
    ch.pending_start = frame;
    ch.read_head = static_cast<double>(frame);
  }
}

}  // namespace audiolib

int audiolib_output_state() { return static_cast<int>(audiolib::output_state()); }
