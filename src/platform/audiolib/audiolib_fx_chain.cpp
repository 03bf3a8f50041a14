// Attaching built-in effects to channels and handing them their parameter blocks.
#include "platform/audiolib/audiolib_fx.h"

#include <algorithm>

namespace audiolib {

// Wraps a built-in effect as a chain entry with no callback pointer. insert_dsp gives it its
// handle and order, and that handle is returned as the effect's handle. The caller holds the
// channel's lock.
DWORD add_builtin_stage(Channel& ch, int priority, std::function<void(float*, int)> fn) {
  DspEntry e;
  e.priority = priority;
  e.builtin = std::move(fn);
  return insert_dsp(ch, std::move(e));
}

// Only entries with a built-in stage match, so a user DSP handle passed here is left in place and
// false is returned.
bool remove_builtin_stage(Channel& ch, DWORD handle) {
  auto it = std::find_if(ch.dsps.begin(), ch.dsps.end(),
                         [&](const DspEntry& d) { return d.handle == handle && d.builtin; });
  if (it == ch.dsps.end()) return false;
  ch.dsps.erase(it);
  return true;
}

// Returns null for any type without a built-in effect; the caller reports that as an illegal type.
std::unique_ptr<Effect> make_effect(DWORD type, int rate, int chans) {
  switch (type) {
    case BASS_FX_BFX_FREEVERB: return make_freeverb(rate, chans);
    case BASS_FX_DX8_REVERB: return make_dx8_reverb(rate, chans);
    case BASS_FX_DX8_I3DL2REVERB: return make_i3dl2_reverb(rate, chans);
    case BASS_FX_BFX_ECHO4: return make_echo(rate, chans);
    case BASS_FX_BFX_PEAKEQ: return make_peak_eq(rate, chans);
    case BASS_FX_BFX_COMPRESSOR2: return make_compressor(rate, chans);
    case BASS_FX_BFX_VOLUME: return make_volume(rate, chans);
    default: return nullptr;
  }
}

}  // namespace audiolib

using namespace audiolib;

namespace {

// The weak owner lets the registry outlive a freed channel without keeping it alive. The shared
// effect is also held by the chain stage, so either side can drop it first.
struct AttachedFx {
  DWORD channel = 0;
  std::weak_ptr<Channel> owner;
  std::shared_ptr<Effect> effect;
};

std::mutex g_fx_lock;
// The map is allocated and never freed, so calls made while other statics are being destroyed
// still find it valid.
std::map<HFX, AttachedFx>& g_fx = *new std::map<HFX, AttachedFx>;  // never destroyed

// Finds a live effect and locks its channel; entries of freed channels are dropped.
bool lookup(HFX fx, ChannelPtr& ch, std::shared_ptr<Effect>& effect) {
  // g_fx_lock is released on return, before callers lock the channel. SetFX and RemoveFX take it
  // only while holding or after releasing a channel lock, so it is never held while waiting for
  // one.
  std::lock_guard<std::mutex> g(g_fx_lock);
  auto it = g_fx.find(fx);
  if (it == g_fx.end()) return false;
  ch = it->second.owner.lock();
  if (!ch || ch->dead) {
    g_fx.erase(it);
    return false;
  }
  effect = it->second.effect;
  return true;
}

// A registry entry alone does not prove the stage is still in the chain. Set and Get check it
// again under the channel's lock.
bool stage_present(const Channel& ch, DWORD handle) {
  return std::any_of(ch.dsps.begin(), ch.dsps.end(),
                     [&](const DspEntry& d) { return d.handle == handle && d.builtin; });
}

}  // namespace

HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, HFX(0));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  // The channel may have been freed between find_channel and taking its lock.
  if (ch->dead) return fail(BASS_ERROR_HANDLE, HFX(0));
  // The effect is sized for the channel's rate and channel count at the time it is attached.
  std::shared_ptr<Effect> effect = make_effect(type, static_cast<int>(ch->freq),
                                               static_cast<int>(ch->chans));
  if (!effect) return fail(BASS_ERROR_ILLTYPE, HFX(0));
  // The stage captures its own reference to the effect, so the mixer can run it after the registry
  // entry is gone.
  DWORD fx = add_builtin_stage(*ch, priority,
                               [effect](float* frames, int count) { effect->process(frames, count); });
  {
    std::lock_guard<std::mutex> gl(g_fx_lock);
    // Each new attach first sweeps out entries of freed channels, so the registry does not grow
    // with dead handles.
    for (auto it = g_fx.begin(); it != g_fx.end();) {
      auto owner = it->second.owner.lock();
      it = (!owner || owner->dead) ? g_fx.erase(it) : std::next(it);
    }
    g_fx[fx] = AttachedFx{handle, ch, effect};
  }
  set_error(BASS_OK);
  return fx;
}

BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  {
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    // The chain stage is removed under the channel's lock, and the registry entry is dropped
    // afterwards. A concurrent lookup that already copied the effect still holds a valid one.
    if (!remove_builtin_stage(*ch, fx)) return fail(BASS_ERROR_HANDLE, FALSE);
  }
  std::lock_guard<std::mutex> gl(g_fx_lock);
  g_fx.erase(fx);
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_FXSetParameters(HFX handle, const void* params) {
  // A null block is reported as an illegal parameter before the handle is checked.
  if (!params) return fail(BASS_ERROR_ILLPARAM, FALSE);
  ChannelPtr ch;
  std::shared_ptr<Effect> effect;
  if (!lookup(handle, ch, effect)) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->dead || !stage_present(*ch, handle)) return fail(BASS_ERROR_HANDLE, FALSE);
  // Parameters change under the channel's lock. pull_frames runs the chain with that lock held, so
  // processing never sees a half-applied set.
  if (!effect->set_params(params)) return fail(BASS_ERROR_ILLPARAM, FALSE);
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_FXGetParameters(HFX handle, void* params) {
  if (!params) return fail(BASS_ERROR_ILLPARAM, FALSE);
  ChannelPtr ch;
  std::shared_ptr<Effect> effect;
  if (!lookup(handle, ch, effect)) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->dead || !stage_present(*ch, handle)) return fail(BASS_ERROR_HANDLE, FALSE);
  effect->get_params(params);
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_FXReset(DWORD handle) {
  ChannelPtr ch;
  std::shared_ptr<Effect> effect;
  if (!lookup(handle, ch, effect)) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  // This clears the effect's history (delay lines, envelopes, filter memories) and keeps its
  // parameters.
  effect->reset();
  set_error(BASS_OK);
  return TRUE;
}
