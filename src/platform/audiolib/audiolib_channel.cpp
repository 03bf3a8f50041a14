// Channels: creation over a source, freeing, transport, positions, attributes and
// reading decoded data.
#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/audiolib_mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace audiolib {

// Fails with BASS_ERROR_INIT before any allocation when the engine is not ready. Otherwise it
// fills a new Channel, registers it and returns the handle that register_channel gives.
HSTREAM create_stream(std::shared_ptr<Source> source, DWORD freq, DWORD chans, DWORD flags,
                      DWORD ctype, const std::string& filename) {
  if (!engine_ready()) return fail(BASS_ERROR_INIT, HSTREAM(0));
  auto ch = std::make_shared<Channel>();
  ch->source = std::move(source);
  ch->freq = freq;
  ch->chans = chans;
  // Only these flags are kept; any other bit the caller passes is dropped and never reaches the
  // channel.
  ch->flags = flags & (BASS_SAMPLE_FLOAT | BASS_STREAM_DECODE | BASS_SAMPLE_LOOP |
                       BASS_STREAM_AUTOFREE | BASS_STREAM_BLOCK | BASS_STREAM_STATUS |
                       BASS_MIDI_SINCINTER | BASS_MIDI_DECAYEND);
  ch->ctype = ctype;
  ch->filename = filename;
  HSTREAM h = register_channel(ch);
  set_error(BASS_OK);
  return h;
}

void destroy_channel(const ChannelPtr& ch) {
  std::vector<PendingSync> due;
  std::shared_ptr<Source> src;
  std::shared_ptr<Channel> owned;
  {
    // Waits for a callback of this channel running on another thread.
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    // A second destroy of the same channel returns here, so the free syncs run at most once.
    if (ch->dead) return;
    // The free syncs are called under the lock and before dead is set, so their callbacks still
    // see the channel with its source in place.
    collect_syncs(*ch, BASS_SYNC_FREE, 2, due);
    for (PendingSync& p : due)
      if (p.sync.proc) p.sync.proc(p.sync.handle, p.channel, 0, p.sync.user);
    ch->dead = true;
    ch->state = BASS_ACTIVE_STOPPED;
    ch->syncs.clear();
    ch->dsps.clear();
    ch->marks.clear();
    ch->pending.clear();
    // The source is only moved out under the lock; it is released at the reset below, after the
    // lock is gone.
    src = std::move(ch->source);
    owned = std::move(ch->owned_source);
  }
  src.reset();  // decoders close outside the lock
  // The owned source channel is destroyed only if unregister_channel still finds its handle. A
  // channel that was already freed by its own handle is therefore not destroyed twice.
  if (owned && unregister_channel(owned->handle)) destroy_channel(owned);
}

// Fills out with up to frames interleaved frames, reading at most 4096 frames per block and
// running each block through the DSP chain. It returns the number of frames written, and 0 once
// the source is gone or done.
int pull_frames(Channel& ch, float* out, int frames, std::vector<PendingSync>& due) {
  std::shared_ptr<Source> src = ch.source;
  if (!src || ch.source_done) return 0;
  int got = 0;
  while (got < frames) {
    int want = std::min(frames - got, 4096);
    int r = src->read(out + static_cast<size_t>(got) * ch.chans, want);
    if (r <= 0) break;
    // A channel freed during the read stops here, before its DSP chain runs on the block.
    if (ch.dead) return got;
    if (src->take_meta_change()) collect_syncs(ch, BASS_SYNC_META, 2, due);
    run_dsp_chain(ch, out + static_cast<size_t>(got) * ch.chans, r);
    // replay_frames counts down by the frames pulled and never drops below 0.
    ch.replay_frames = std::max<int64_t>(0, ch.replay_frames - r);
    ch.decoded += r;  // after the chain: its stages see where the block starts
    got += r;
    if (r < want && !src->at_end()) break;  // nothing more for now
  }
  // source_done is set only when the request came up short and the source reports its end; a short
  // read without the end leaves the channel able to read again.
  if (got < frames && src->at_end()) ch.source_done = true;
  return got;
}

}  // namespace audiolib

using namespace audiolib;

namespace {

// Whether reset_play takes the source back (a source that cannot seek goes on).
bool rewinds(const Channel& ch) { return ch.source && ch.source->can_seek(); }

// The channel frame just past the last one pulled through the DSP chain.
int64_t pulled_end(const Channel& ch) {
  // pending holds interleaved samples, so its size is divided by chans. For example, with
  // pending_start 1000 and 4096 samples in stereo, the result is 1000 + 2048 = 3048.
  return ch.pending_start + static_cast<int64_t>(ch.pending.size()) / ch.chans;
}

int64_t length_frames(Channel& ch) {
  auto src = ch.source;
  return src ? src->length_frames() : -1;
}

// Copies float samples as they are, or converts each one with to_int16 when the caller asked for
// 16-bit data.
void write_samples(const float* in, size_t n, void* out, bool as_float) {
  if (as_float) {
    std::memcpy(out, in, n * sizeof(float));
    return;
  }
  auto* s = static_cast<int16_t*>(out);
  for (size_t i = 0; i < n; ++i) s[i] = to_int16(in[i]);
}

}  // namespace

BOOL BASS_StreamFree(HSTREAM handle) {
  // The handle is removed first, so no other call can find the channel while it is being torn
  // down.
  ChannelPtr ch = unregister_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  destroy_channel(ch);
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->is_decode()) return fail(BASS_ERROR_DECODE, FALSE);
  if (restart) {
    // A restart rewinds to frame 0 and drops any frames owed for replay.
    reset_play(*ch, 0);
    ch->replay_frames = 0;
  } else if (ch->source_done && ch->end_device_frame < 0 && ch->state == BASS_ACTIVE_STOPPED) {
    // An ended stream plays again from the start.
    reset_play(*ch, 0);
    ch->replay_frames = 0;
  }
  // A channel whose end is already set to a device frame never gets an end earlier than the
  // device's current write frame when it resumes.
  if (ch->end_device_frame >= 0 && ch->state != BASS_ACTIVE_PLAYING)
    ch->end_device_frame = std::max(ch->end_device_frame, device_write_frame());
  // A fade-in is set only when resuming a channel that has already read something; a first play at
  // read_head 0 starts without it.
  if (ch->state != BASS_ACTIVE_PLAYING && ch->read_head > 0) ch->ramp_in = ramp_frames();
  ch->state = BASS_ACTIVE_PLAYING;
  wake_mixer();
  set_error(BASS_OK);
  return TRUE;
}

// Pause and stop rewind the source to what was heard, so resuming skips nothing.
BOOL BASS_ChannelPause(DWORD handle) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->is_decode()) return fail(BASS_ERROR_DECODE, FALSE);
  if (ch->state != BASS_ACTIVE_PLAYING) return fail(BASS_ERROR_NOPLAY, FALSE);
  if (ch->end_device_frame < 0) {
    // The heard position is rounded to a whole frame. With 48000 frames pulled and 44000 heard on
    // a seekable source, replay is 4000. Those 4000 frames are counted again after reset_play
    // moves the source back to 44000.
    int64_t heard = static_cast<int64_t>(std::llround(heard_frame(*ch)));
    int64_t replay = rewinds(*ch) ? pulled_end(*ch) - heard : 0;
    // The heard frame is converted to the source's timeline before the rewind, and replay stays
    // counted in pulled frames.
    if (ch->source) heard = ch->source->timeline_frame(heard);
    reset_play(*ch, heard);
    ch->replay_frames += std::max<int64_t>(0, replay);
  }
  ch->state = BASS_ACTIVE_PAUSED;
  wake_mixer();  // the sound written ahead is faded out at once
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_ChannelStop(DWORD handle) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->is_decode()) return fail(BASS_ERROR_DECODE, FALSE);
  if (ch->state != BASS_ACTIVE_STOPPED) {
    int64_t heard = static_cast<int64_t>(std::llround(heard_frame(*ch)));
    // Once the end is set to a device frame, read_head is used as the stop point instead of the
    // heard position.
    if (ch->end_device_frame >= 0) heard = static_cast<int64_t>(ch->read_head);
    int64_t replay = rewinds(*ch) ? pulled_end(*ch) - heard : 0;
    if (ch->source) heard = ch->source->timeline_frame(heard);
    reset_play(*ch, heard);
    ch->replay_frames += std::max<int64_t>(0, replay);
  }
  ch->state = BASS_ACTIVE_STOPPED;
  wake_mixer();
  set_error(BASS_OK);
  return TRUE;
}

DWORD BASS_ChannelIsActive(DWORD handle) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, DWORD(BASS_ACTIVE_STOPPED));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  set_error(BASS_OK);
  // A decode channel reports playing until its source is done, whatever its state.
  if (ch->is_decode()) return ch->source_done ? BASS_ACTIVE_STOPPED : BASS_ACTIVE_PLAYING;
  if (ch->state == BASS_ACTIVE_PLAYING && !ch->source_done && ch->end_device_frame < 0) {
    int64_t have = static_cast<int64_t>(ch->pending.size()) / ch->chans;
    // The channel counts as stalled when the read head has used up all pending frames, playback
    // has reached within one frame of the read head, and marks is not empty.
    if (ch->read_head - ch->pending_start >= have && heard_frame(*ch) >= ch->read_head - 1 &&
        !ch->marks.empty())
      return BASS_ACTIVE_STALLED;
  }
  return static_cast<DWORD>(ch->state);
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  // Only byte positions are supported, and the check happens before the lock is taken.
  if ((mode & 0xFF) != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  int64_t frames = length_frames(*ch);
  if (frames < 0) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
  set_error(BASS_OK);
  // A source of unknown length, which reports a negative value, fails with BASS_ERROR_NOTAVAIL.
  return static_cast<QWORD>(frames) * ch->bytes_per_frame();
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  if ((mode & 0xFF) != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, QWORD(-1));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  int64_t frame;
  if (ch->is_decode()) {
    frame = ch->source ? ch->source->timeline_frame(ch->decoded) : ch->decoded;
  } else {
    // The small offset keeps a value such as 99.9999999 from flooring to 99.
    frame = static_cast<int64_t>(std::floor(heard_frame(*ch) + 1e-6));
    if (ch->source) frame = ch->source->timeline_frame(frame);
    int64_t len = length_frames(*ch);
    // The position is capped at the known length, and below 0 it returns 0.
    if (len >= 0) frame = std::min(frame, len);
  }
  set_error(BASS_OK);
  return static_cast<QWORD>(std::max<int64_t>(frame, 0)) * ch->bytes_per_frame();
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  if ((mode & 0xFF) != BASS_POS_BYTE) return fail(BASS_ERROR_NOTAVAIL, FALSE);
  std::vector<PendingSync> due;
  {
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    auto src = ch->source;
    if (!src || !src->can_seek()) return fail(BASS_ERROR_NOTAVAIL, FALSE);
    // A byte position in the middle of a frame rounds down to the start of that frame.
    int64_t frame = static_cast<int64_t>(pos / ch->bytes_per_frame());
    int64_t len = src->length_frames();
    // A frame equal to the length is allowed and is handled as a seek to the end below; anything
    // past it fails.
    if (len >= 0 && frame > len) return fail(BASS_ERROR_POSITION, FALSE);
    if (!src->seek(frame)) return fail(BASS_ERROR_POSITION, FALSE);
    // Every read and playback position restarts at the new frame, and the end, the marks and the
    // pending samples are cleared.
    ch->decoded = frame;
    ch->replay_frames = 0;
    ch->source_done = false;
    ch->end_synced = false;
    ch->marks.clear();
    ch->end_device_frame = -1;
    ch->pending.clear();
    ch->pending_start = frame;
    ch->read_head = static_cast<double>(frame);
    if (len >= 0 && frame == len) {
      // A seek to the very end ends the stream.
      ch->source_done = true;
      if (ch->is_decode()) {
        ch->end_synced = true;
        collect_syncs(*ch, BASS_SYNC_END, 2, due);
      } else if (ch->state == BASS_ACTIVE_PLAYING) {
        // A playing channel gets its end set at the current device write frame.
        ch->end_device_frame = device_write_frame();
        collect_syncs(*ch, BASS_SYNC_END, 0, due);
      }
    }
  }
  // The syncs are called only after the channel lock has been released.
  fire_syncs(due);
  set_error(BASS_OK);
  return TRUE;
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, -1.0);
  if (pos == QWORD(-1)) return fail(BASS_ERROR_ILLPARAM, -1.0);
  set_error(BASS_OK);
  // Partial frames are dropped before dividing. For example, with 4 bytes per frame at 44100 Hz,
  // 176400 bytes make 44100 frames, which is 1.0 second.
  return static_cast<double>(pos / ch->bytes_per_frame()) / ch->freq;
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, QWORD(-1));
  if (pos < 0) pos = 0;
  set_error(BASS_OK);
  // A negative time is treated as 0, and the result is rounded to the nearest whole frame.
  return static_cast<QWORD>(std::llround(pos * ch->freq)) * ch->bytes_per_frame();
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  if (!info) return fail(BASS_ERROR_ILLPARAM, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  info->freq = ch->freq;
  info->chans = ch->chans;
  info->flags = ch->flags;
  info->ctype = ch->ctype;
  info->origres = 0;
  info->plugin = 0;
  info->sample = 0;
  // The pointer refers to the channel's own string, so it stays valid only while the channel's
  // filename is unchanged.
  info->filename = ch->filename.empty() ? nullptr : ch->filename.c_str();
  set_error(BASS_OK);
  return TRUE;
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, DWORD(-1));
  std::vector<PendingSync> due;
  DWORD result;
  {
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    if (!ch->is_decode()) return fail(BASS_ERROR_NOTAVAIL, DWORD(-1));
    // The BASS_DATA_AVAILABLE query always answers 0.
    if (length == BASS_DATA_AVAILABLE) return 0;
    bool as_float = (length & BASS_DATA_FLOAT) || ch->is_float();
    // The low 28 bits hold the byte count, and the bits above them are flags. For example, 8192
    // bytes of float stereo data make 8192 / (4 × 2) = 1024 frames.
    DWORD bytes = length & 0x0FFFFFFF;
    int bps = as_float ? 4 : 2;
    int frames = static_cast<int>(bytes / (bps * ch->chans));
    if (!buffer) return fail(BASS_ERROR_ILLPARAM, DWORD(-1));
    // The first call after the end runs the end syncs and still returns the ended error through
    // result; any later call fails here at once.
    if (ch->source_done) {
      if (!ch->end_synced) {
        ch->end_synced = true;
        collect_syncs(*ch, BASS_SYNC_END, 2, due);
      }
      if (due.empty()) return fail(BASS_ERROR_ENDED, DWORD(-1));
      result = DWORD(-1);
    } else {
      // Float data is pulled straight into the caller's buffer, so a tempo stream
      // reading its source on the mixer thread allocates nothing.
      bool direct = as_float && reinterpret_cast<uintptr_t>(buffer) % alignof(float) == 0;
      // tmp is sized only when the caller's buffer cannot be written directly.
      std::vector<float> tmp(direct ? 0 : static_cast<size_t>(frames) * ch->chans);
      float* dst = direct ? static_cast<float*>(buffer) : tmp.data();
      int got = pull_frames(*ch, dst, frames, due);
      if (!direct) write_samples(dst, static_cast<size_t>(got) * ch->chans, buffer, as_float);
      result = static_cast<DWORD>(got) * bps * ch->chans;
      // An end found during this read runs the end syncs, but the bytes already read are still
      // returned.
      if (ch->source_done && !ch->end_synced) {
        ch->end_synced = true;
        collect_syncs(*ch, BASS_SYNC_END, 2, due);
      }
    }
  }
  fire_syncs(due);
  if (result == DWORD(-1)) return fail(BASS_ERROR_ENDED, DWORD(-1));
  set_error(BASS_OK);
  return result;
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  switch (attrib) {
    case BASS_ATTRIB_FREQ:
      // 0 is accepted and makes the attribute read back as the channel's own rate; any other value
      // must be within 100 to 1000000.
      if (value != 0 && (value < 100 || value > 1000000)) return fail(BASS_ERROR_ILLPARAM, FALSE);
      ch->attr_freq = value;
      break;
    case BASS_ATTRIB_VOL: ch->attr_vol = std::max(0.0f, value); break;
    case BASS_ATTRIB_PAN: ch->attr_pan = std::clamp(value, -1.0f, 1.0f); break;
    case BASS_ATTRIB_BUFFER: ch->attr_buffer = std::clamp(value, 0.0f, 5.0f); break;
    case BASS_ATTRIB_MIDI_VOICES: {
      auto src = ch->source;
      if (!src || !is_midi_source(src.get())) return fail(BASS_ERROR_ILLTYPE, FALSE);
      // The value is truncated to a whole number of voices.
      src->set_voices(static_cast<int>(value));
      break;
    }
    default: {
      auto src = ch->source;
      // Any other attribute is passed to the source, and it fails when the source does not take
      // it.
      if (!src || !src->set_attribute(attrib, value)) return fail(BASS_ERROR_ILLTYPE, FALSE);
      break;
    }
  }
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  if (!value) return fail(BASS_ERROR_ILLPARAM, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  auto src = ch->source;
  switch (attrib) {
    // A rate of 0 or less reports the channel's native freq.
    case BASS_ATTRIB_FREQ: *value = ch->attr_freq > 0 ? ch->attr_freq : ch->freq; break;
    case BASS_ATTRIB_VOL: *value = ch->attr_vol; break;
    case BASS_ATTRIB_PAN: *value = ch->attr_pan; break;
    case BASS_ATTRIB_BUFFER: *value = ch->attr_buffer; break;
    case BASS_ATTRIB_BITRATE:
      if (!src) return fail(BASS_ERROR_ILLTYPE, FALSE);
      *value = static_cast<float>(src->bitrate_kbps());
      break;
    case BASS_ATTRIB_VBR:
      if (!src) return fail(BASS_ERROR_ILLTYPE, FALSE);
      *value = src->is_vbr() ? 1.0f : 0.0f;
      break;
    case BASS_ATTRIB_MIDI_VOICES:
      if (!src || !is_midi_source(src.get())) return fail(BASS_ERROR_ILLTYPE, FALSE);
      *value = static_cast<float>(src->voices());
      break;
    default:
      if (!src || !src->get_attribute(attrib, value)) return fail(BASS_ERROR_ILLTYPE, FALSE);
      break;
  }
  set_error(BASS_OK);
  return TRUE;
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, static_cast<const char*>(nullptr));
  // A stream that owns its source answers with the source's tags.
  for (int depth = 0; ch && depth < 4; ++depth) {
    ChannelPtr next;
    {
      std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
      auto src = ch->source;
      const char* block = src ? src->tags(tags) : nullptr;
      if (block) {
        set_error(BASS_OK);
        return block;
      }
      next = ch->owned_source;
    }
    ch = next;
  }
  return fail(BASS_ERROR_NOTAVAIL, static_cast<const char*>(nullptr));
}
