// Encoders on channels: each one is a stage of the channel's DSP chain placed after
// the effects at priority 0 and before the program's volume stage, and its file is
// finished when it is stopped or when its channel is freed.
#include "platform/audiolib/audiolib_encode.h"
#include "platform/audiolib/audiolib_fx.h"
#include "platform/audiolib/audiolib_test.h"
#include "platform/audiolib/bassenc.h"

#include "platform/win32/win32_system.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <climits>
#include <cstring>
#include <sstream>

namespace audiolib {

std::vector<std::string> option_words(const std::string& options) {
  std::istringstream in(options);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

}  // namespace audiolib

using namespace audiolib;

namespace {

// Encoders that tests made act as missing add-ons, one bit each.
enum MissingBit : unsigned { MISSING_MP3 = 1, MISSING_OGG = 2, MISSING_FLAC = 4 };
std::atomic<unsigned> g_missing_encoders{0};

bool encoder_missing(unsigned bit) {
  return (g_missing_encoders.load(std::memory_order_relaxed) & bit) != 0;
}

// Late in the chain, after every stage of ordinary priority, yet ahead of stages
// parked at the very bottom of the range.
constexpr int kEncoderPriority = INT_MIN / 2;

struct Encoder {
  HENCODE handle = 0;
  DWORD channel = 0;
  DWORD stage = 0;
  HSYNC free_sync = 0;
  std::unique_ptr<EncodeWriter> writer;
  std::string path;
  struct stat made {};  // the file as created: one removed or replaced meanwhile is stale
  bool failed = false;
  int64_t frames_per_checkpoint = 44100;
  int64_t frames_since_checkpoint = 0;
  int64_t taken_to = 0;  // the channel's frame after the furthest block this encoder saw
  std::mutex notify_lock;
  ENCODENOTIFYPROC* notify = nullptr;
  void* notify_user = nullptr;

  void feed(const float* frames, int count) {
    if (failed || !writer) return;
    errno = 0;
    if (!writer->write(frames, count)) return fail(errno ? errno : EIO);
    frames_since_checkpoint += count;
    if (frames_since_checkpoint < frames_per_checkpoint) return;
    frames_since_checkpoint = 0;
    errno = 0;
    if (!writer->checkpoint()) return fail(errno ? errno : EIO);
    struct stat now {};
    if (stat(path.c_str(), &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino) return;
    // Gone with its folder, or moved, removed or replaced in a folder still there.
    const std::string folder = path.substr(0, path.find_last_of('/') + 1);
    fail(stat(folder.empty() ? "." : folder.c_str(), &now) != 0 ? ENOENT : ESTALE);
  }
  // Nothing more is written; the owner hears why, once.
  void fail(int error) {
    failed = true;
    ENCODENOTIFYPROC* proc = nullptr;
    void* user = nullptr;
    {
      std::lock_guard<std::mutex> g(notify_lock);
      proc = notify;
      user = notify_user;
    }
    if (!proc) return;
    win32::set_last_error_from_errno(error);
    proc(handle, BASS_ENCODE_NOTIFY_ENCODER, user);
  }
  void finish() {
    if (writer) writer->finish();
    writer.reset();
  }
};

// Never destroyed: the exit hook finishes what is left in it.
std::mutex g_enc_lock;
std::map<HENCODE, std::shared_ptr<Encoder>>& g_encoders = *new std::map<HENCODE, std::shared_ptr<Encoder>>;

std::shared_ptr<Encoder> take_encoder(HENCODE handle) {
  std::lock_guard<std::mutex> g(g_enc_lock);
  auto it = g_encoders.find(handle);
  if (it == g_encoders.end()) return nullptr;
  auto enc = it->second;
  g_encoders.erase(it);
  return enc;
}

// Called by the library while the channel is being freed (its lock held).
void CALLBACK on_channel_freed(HSYNC, DWORD, DWORD, void* user) {
  auto enc = take_encoder(static_cast<HENCODE>(reinterpret_cast<uintptr_t>(user)));
  if (enc) enc->finish();
}

void stop_encoder(const std::shared_ptr<Encoder>& enc) {
  if (ChannelPtr ch = find_channel(enc->channel)) {
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    if (!ch->dead) {
      remove_builtin_stage(*ch, enc->stage);
      ch->syncs.erase(std::remove_if(ch->syncs.begin(), ch->syncs.end(),
                                     [&](const SyncEntry& s) { return s.handle == enc->free_sync; }),
                      ch->syncs.end());
    }
  }
  enc->finish();
}

template <class Make>
HENCODE start_encoder(DWORD handle, DWORD flags, const void* filename, Make&& make) {
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, HENCODE(0));
  std::string path = path_from_api(filename, flags);
  if (path.empty()) return fail(BASS_ERROR_CREATE, HENCODE(0));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  if (ch->dead) return fail(BASS_ERROR_HANDLE, HENCODE(0));
  auto enc = std::make_shared<Encoder>();
  enc->writer = make(path, static_cast<int>(ch->freq), static_cast<int>(ch->chans));
  if (!enc->writer) return 0;  // the writer set the error
  enc->path = path;
  stat(path.c_str(), &enc->made);
  enc->handle = next_handle();
  enc->channel = handle;
  enc->frames_per_checkpoint = std::max<int64_t>(1, static_cast<int64_t>(ch->freq));
  std::weak_ptr<Encoder> weak = enc;
  Channel* owner = ch.get();  // the stage lives inside the channel
  // Frames pulled before the start are not this recording's, even those a pause rewound
  // to pull again.
  enc->taken_to = ch->decoded;
  enc->stage = add_builtin_stage(*ch, kEncoderPriority, [weak, owner](float* frames, int count) {
    auto e = weak.lock();
    if (!e) return;
    // After a pause rewound a played channel, the first frames pulled again were
    // recorded already, if this encoder took them.
    const int64_t at = owner->decoded;
    const int skip = static_cast<int>(std::clamp<int64_t>(std::min(owner->replay_frames, e->taken_to - at), 0, count));
    e->taken_to = std::max(e->taken_to, at + count);
    if (skip < count) e->feed(frames + static_cast<size_t>(skip) * owner->chans, count - skip);
  });
  enc->free_sync = BASS_ChannelSetSync(handle, BASS_SYNC_FREE, 0, on_channel_freed,
                                       reinterpret_cast<void*>(static_cast<uintptr_t>(enc->handle)));
  {
    std::lock_guard<std::mutex> gl(g_enc_lock);
    g_encoders[enc->handle] = enc;
  }
  set_error(BASS_OK);
  return enc->handle;
}

}  // namespace

HENCODE BASS_Encode_StartPCMFile(DWORD handle, DWORD flags, const void* filename) {
  int bits = 16;
  bool as_float = false;
  switch (flags & 0xF) {
    case BASS_ENCODE_FP_8BIT: bits = 8; break;
    case BASS_ENCODE_FP_24BIT: bits = 24; break;
    case BASS_ENCODE_FP_32BIT: bits = 32; as_float = true; break;
    default: break;
  }
  return start_encoder(handle, flags, filename, [&](const std::string& path, int rate, int chans) {
    return make_wav_writer(path, rate, chans, bits, as_float);
  });
}

HENCODE BASS_Encode_MP3_StartFile(DWORD handle, const void* options, DWORD flags,
                                  const void* filename) {
  if (encoder_missing(MISSING_MP3)) return fail(BASS_ERROR_NOTAVAIL, HENCODE(0));
  std::string opts = path_from_api(options, flags);
  return start_encoder(handle, flags, filename, [&](const std::string& path, int rate, int chans) {
    return make_mp3_writer(path, rate, chans, opts);
  });
}

HENCODE BASS_Encode_OGG_StartFile(DWORD handle, const void* options, DWORD flags,
                                  const void* filename) {
  if (encoder_missing(MISSING_OGG)) return fail(BASS_ERROR_NOTAVAIL, HENCODE(0));
  std::string opts = path_from_api(options, flags);
  return start_encoder(handle, flags, filename, [&](const std::string& path, int rate, int chans) {
    return make_ogg_writer(path, rate, chans, opts);
  });
}

HENCODE BASS_Encode_FLAC_StartFile(DWORD handle, const void* options, DWORD flags,
                                   const void* filename) {
  if (encoder_missing(MISSING_FLAC)) return fail(BASS_ERROR_NOTAVAIL, HENCODE(0));
  std::string opts = path_from_api(options, flags);
  return start_encoder(handle, flags, filename, [&](const std::string& path, int rate, int chans) {
    return make_flac_writer(path, rate, chans, opts);
  });
}

BOOL BASS_Encode_Stop(DWORD handle) {
  std::vector<std::shared_ptr<Encoder>> stopping;
  if (auto enc = take_encoder(handle)) {
    stopping.push_back(enc);
  } else {
    std::lock_guard<std::mutex> g(g_enc_lock);
    for (auto it = g_encoders.begin(); it != g_encoders.end();) {
      if (it->second->channel == handle) {
        stopping.push_back(it->second);
        it = g_encoders.erase(it);
      } else {
        ++it;
      }
    }
  }
  if (stopping.empty()) return fail(BASS_ERROR_HANDLE, FALSE);
  for (auto& enc : stopping) stop_encoder(enc);
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_Encode_SetNotify(HENCODE handle, ENCODENOTIFYPROC* proc, void* user) {
  std::shared_ptr<Encoder> enc;
  {
    std::lock_guard<std::mutex> g(g_enc_lock);
    const auto it = g_encoders.find(handle);
    if (it != g_encoders.end()) enc = it->second;
  }
  if (!enc) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<std::mutex> g(enc->notify_lock);
  enc->notify = proc;
  enc->notify_user = user;
  set_error(BASS_OK);
  return TRUE;
}

DWORD BASS_Encode_IsActive(DWORD handle) {
  std::lock_guard<std::mutex> g(g_enc_lock);
  for (auto& [h, enc] : g_encoders)
    if (h == handle || enc->channel == handle) {
      set_error(BASS_OK);
      return BASS_ENCODE_ACTIVE;
    }
  return fail(BASS_ERROR_HANDLE, DWORD(BASS_ENCODE_STOPPED));
}

void audiolib::finish_all_encoders() {
  std::map<HENCODE, std::shared_ptr<Encoder>> all;
  {
    std::lock_guard<std::mutex> g(g_enc_lock);
    all.swap(g_encoders);
  }
  for (auto& [h, enc] : all) stop_encoder(enc);
}

void audiolib_set_encoder_missing(const char* name, bool missing) {
  unsigned bit = 0;
  if (name && std::strcmp(name, "mp3") == 0) bit = MISSING_MP3;
  if (name && std::strcmp(name, "ogg") == 0) bit = MISSING_OGG;
  if (name && std::strcmp(name, "flac") == 0) bit = MISSING_FLAC;
  if (missing)
    g_missing_encoders.fetch_or(bit);
  else
    g_missing_encoders.fetch_and(~bit);
}
