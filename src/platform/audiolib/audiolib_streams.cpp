// File streams and stream procedures.
#include "platform/audiolib/audiolib_internal.h"


using namespace audiolib;

namespace {

// A stream whose data comes from the program's stream procedure.
class ProcSource : public Source {
 public:
  ProcSource(STREAMPROC* proc, void* user, DWORD chans, bool as_float)
      : proc_(proc), user_(user), chans_(chans), float_(as_float) {}
  void set_handle(HSTREAM h) { handle_ = h; }
  int read(float* out, int frames) override {
    if (ended_) return 0;
    size_t bps = float_ ? 4 : 2;
    size_t bytes = static_cast<size_t>(frames) * chans_ * bps;
    // Float data goes straight into the caller's frames; 16-bit data needs a buffer.
    if (!float_) buf_.resize(bytes);
    void* into = float_ ? static_cast<void*>(out) : static_cast<void*>(buf_.data());
    DWORD r = proc_(handle_, into, static_cast<DWORD>(bytes), user_);
    if (r & BASS_STREAMPROC_END) ended_ = true;
    size_t got = std::min<size_t>(r & ~BASS_STREAMPROC_END, bytes);
    size_t n = got / bps / chans_ * chans_;
    if (!float_) {
      const auto* s = reinterpret_cast<const int16_t*>(buf_.data());
      for (size_t i = 0; i < n; ++i) out[i] = s[i] / 32768.0f;
    }
    return static_cast<int>(n / chans_);
  }
  bool at_end() const override { return ended_; }

 private:
  STREAMPROC* proc_;
  void* user_;
  DWORD chans_;
  bool float_;
  HSTREAM handle_ = 0;
  bool ended_ = false;
  std::vector<uint8_t> buf_;
};

}  // namespace

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user) {
  if (!engine_ready()) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (!proc || reinterpret_cast<intptr_t>(proc) == -1 || reinterpret_cast<intptr_t>(proc) == -2)
    return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
  if (freq < 1 || freq > 1000000) return fail(BASS_ERROR_FREQ, HSTREAM(0));
  if (chans < 1 || chans > 32) return fail(BASS_ERROR_ILLPARAM, HSTREAM(0));
  auto src = std::make_shared<ProcSource>(proc, user, chans, flags & BASS_SAMPLE_FLOAT);
  HSTREAM h = create_stream(src, freq, chans, flags, BASS_CTYPE_STREAM, "");
  // The handle is known only now; nothing can call the procedure before playback.
  if (h) src->set_handle(h);
  return h;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                              DWORD flags) {
  if (!engine_ready()) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (mem || offset != 0) return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
  std::string path = path_from_api(file, flags);
  if (path.empty() || !is_regular_file(path)) return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
  int error = BASS_ERROR_FILEFORM;
  if (is_midi_file(path)) {
    if (!family_enabled(Family::midi)) return fail(BASS_ERROR_FILEFORM, HSTREAM(0));
    auto src = open_midi_file(path, 44100, default_midi_fonts(), false, error);
    if (!src) return fail(error, HSTREAM(0));
    return create_stream(src, 44100, 2, flags, BASS_CTYPE_STREAM_MIDI, path);
  }
  DWORD freq = 0, chans = 0, ctype = 0;
  auto src = open_ffmpeg_file(path, error, freq, chans, ctype);
  if (!src) return fail(error, HSTREAM(0));
  return create_stream(src, freq, chans, flags, ctype, path);
}
