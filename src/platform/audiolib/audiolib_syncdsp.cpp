// Syncs and DSP stages of a channel.
#include "platform/audiolib/audiolib_internal.h"

#include <algorithm>

namespace audiolib {

void collect_syncs(Channel& ch, DWORD type, int when, std::vector<PendingSync>& due) {
  for (auto it = ch.syncs.begin(); it != ch.syncs.end();) {
    DWORD kind = it->type & 0x00FFFFFF;
    bool mixtime = it->type & BASS_SYNC_MIXTIME;
    if (kind != type || (when == 0 && !mixtime) || (when == 1 && mixtime)) {
      ++it;
      continue;
    }
    due.push_back(PendingSync{*it, ch.handle, 0});
    if (it->type & BASS_SYNC_ONETIME)
      it = ch.syncs.erase(it);
    else
      ++it;
  }
}

// Runs outside the lock of the code that found the syncs due; a sync removed or a
// channel freed in between is not called.
void fire_syncs(std::vector<PendingSync>& due) {
  for (PendingSync& p : due) {
    ChannelPtr ch = find_channel(p.channel);
    if (!ch) continue;
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    if (ch->dead) continue;
    bool present = std::any_of(ch->syncs.begin(), ch->syncs.end(),
                               [&](const SyncEntry& s) { return s.handle == p.sync.handle; });
    bool onetime = p.sync.type & BASS_SYNC_ONETIME;
    if (!present && !onetime) continue;
    if (p.sync.proc) p.sync.proc(p.sync.handle, p.channel, p.data, p.sync.user);
  }
}

void run_dsp_chain(Channel& ch, float* frames, int count) {
  if (ch.dsps.empty()) return;
  // The chain is walked in place, not copied, as it runs for every block. A stage may
  // remove itself or others from inside its callback: the walk goes on from the next
  // stage in order, and stages set meanwhile wait for the next block.
  const uint64_t set_before = ch.dsp_order;
  bool as_float = ch.is_float() || config_value(BASS_CONFIG_FLOATDSP);
  std::vector<int16_t> shorts;
  size_t i = 0;
  while (i < ch.dsps.size() && !ch.dead) {
    const DspEntry& e = ch.dsps[i];
    const DWORD handle = e.handle;
    const int priority = e.priority;
    const uint64_t order = e.order;
    if (order < set_before) {
      if (e.builtin) {
        e.builtin(frames, count);
      } else if (e.proc) {
        DSPPROC* proc = e.proc;
        void* user = e.user;
        size_t n = static_cast<size_t>(count) * ch.chans;
        if (as_float) {
          proc(handle, ch.handle, frames, static_cast<DWORD>(n * sizeof(float)), user);
        } else {
          shorts.resize(n);
          for (size_t k = 0; k < n; ++k)
            shorts[k] = static_cast<int16_t>(std::clamp(frames[k] * 32768.0f, -32768.0f, 32767.0f));
          proc(handle, ch.handle, shorts.data(), static_cast<DWORD>(n * 2), user);
          for (size_t k = 0; k < n; ++k) frames[k] = shorts[k] / 32768.0f;
        }
      }
    }
    if (i < ch.dsps.size() && ch.dsps[i].handle == handle) {
      ++i;
      continue;
    }
    // The chain changed under the callback: find the first stage placed after this one.
    i = 0;
    while (i < ch.dsps.size() && (ch.dsps[i].priority > priority ||
                                  (ch.dsps[i].priority == priority && ch.dsps[i].order <= order)))
      ++i;
  }
}

DWORD insert_dsp(Channel& ch, DspEntry e) {
  e.handle = next_handle();
  e.order = ch.dsp_order++;
  auto pos = std::find_if(ch.dsps.begin(), ch.dsps.end(),
                          [&](const DspEntry& d) { return d.priority < e.priority; });
  DWORD handle = e.handle;
  ch.dsps.insert(pos, std::move(e));
  return handle;
}

}  // namespace audiolib

using namespace audiolib;

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, HSYNC(0));
  DWORD kind = type & 0x00FFFFFF;
  if (kind != BASS_SYNC_END && kind != BASS_SYNC_META && kind != BASS_SYNC_POS &&
      kind != BASS_SYNC_STALL && kind != BASS_SYNC_FREE)
    return fail(BASS_ERROR_ILLTYPE, HSYNC(0));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->dead) return fail(BASS_ERROR_HANDLE, HSYNC(0));
  SyncEntry s{next_handle(), type, param, proc, user};
  ch->syncs.push_back(s);
  set_error(BASS_OK);
  return s.handle;
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  auto it = std::find_if(ch->syncs.begin(), ch->syncs.end(),
                         [&](const SyncEntry& s) { return s.handle == sync; });
  if (it == ch->syncs.end()) return fail(BASS_ERROR_HANDLE, FALSE);
  ch->syncs.erase(it);
  set_error(BASS_OK);
  return TRUE;
}

HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority) {
  if (!proc) return fail(BASS_ERROR_ILLPARAM, HDSP(0));
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, HDSP(0));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->dead) return fail(BASS_ERROR_HANDLE, HDSP(0));
  DspEntry e;
  e.priority = priority;
  e.proc = proc;
  e.user = user;
  HDSP h = insert_dsp(*ch, std::move(e));
  set_error(BASS_OK);
  return h;
}

// Taking the channel's lock waits for a stage running on another thread, so the
// caller may free the stage's data as soon as this returns.
BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  auto it = std::find_if(ch->dsps.begin(), ch->dsps.end(),
                         [&](const DspEntry& d) { return d.handle == dsp && !d.builtin; });
  if (it == ch->dsps.end()) return fail(BASS_ERROR_HANDLE, FALSE);
  ch->dsps.erase(it);
  set_error(BASS_OK);
  return TRUE;
}
