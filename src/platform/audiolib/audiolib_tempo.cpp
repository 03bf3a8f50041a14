// Tempo streams: a decoding channel run through SoundTouch for tempo, pitch and
// rate. Lengths and positions stay in the source's timeline.
#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/bass_fx.h"

#include <soundtouch/SoundTouch.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <stdexcept>

using namespace audiolib;

namespace {

constexpr int kChunk = 2048;      // source frames fed to the stretcher at a time
constexpr int kFadeFrames = 256;  // cross-fade after a parameter change (about 6 ms)

class TempoSource : public Source {
 public:
  TempoSource(DWORD source, DWORD freq, DWORD chans, DWORD source_bpf)
      : source_(source), freq_(freq), chans_(chans), source_bpf_(source_bpf) {
    st_.setSampleRate(freq);
    st_.setChannels(chans);
    // The add-on's usual tuning.
    options_[0] = 1;
    options_[1] = 32;
    options_[2] = 0;
    options_[3] = 82;
    options_[4] = 28;
    options_[5] = 8;
    for (int i = 0; i < 6; ++i) apply_option(i);
    tempo_freq_ = static_cast<float>(freq);
    apply_speed();
    segments_.push_back({0, 0, speed()});
  }

  int read(float* out, int frames) override {
    // Output the old settings made before a restart comes first.
    int done = 0;
    if (!carry_.empty()) {
      done = std::min<int>(frames, static_cast<int>(carry_.size() / chans_));
      std::copy(carry_.begin(), carry_.begin() + static_cast<size_t>(done) * chans_, out);
      carry_.erase(carry_.begin(), carry_.begin() + static_cast<size_t>(done) * chans_);
      out_frame_ += done;
      if (done == frames) return done;
    }
    return done + read_stretched(out + static_cast<size_t>(done) * chans_, frames - done);
  }

  int read_stretched(float* out, int frames) {
    if (direct_) {
      if (neutral()) return read_direct(out, frames);
      direct_ = false;  // the stretcher takes over from here, with nothing in it yet
    }
    while (static_cast<int>(st_.numSamples()) < frames && !flushed_) {
      buf_.resize(static_cast<size_t>(kChunk) * chans_);
      DWORD r = BASS_ChannelGetData(source_, buf_.data(),
                                    static_cast<DWORD>(buf_.size() * 4) | BASS_DATA_FLOAT);
      if (r == DWORD(-1) || (r == 0 && BASS_ChannelIsActive(source_) == BASS_ACTIVE_STOPPED)) {
        st_.flush();  // the stretcher's tail plays before the end
        flushed_ = true;
        break;
      }
      if (r == 0) break;  // the source has nothing yet
      int got = static_cast<int>(r / 4 / chans_);
      st_.putSamples(buf_.data(), got);
      consumed_ += got;
    }
    int n = static_cast<int>(st_.receiveSamples(out, frames));
    if (!fade_.empty() && n > 0) {
      int len = std::min<int>(n, static_cast<int>(fade_.size() / chans_));
      for (int i = 0; i < len; ++i) {
        float w = (i + 1.0f) / (len + 1.0f);
        for (DWORD c = 0; c < chans_; ++c) {
          size_t k = static_cast<size_t>(i) * chans_ + c;
          out[k] = fade_[k] * (1 - w) + out[k] * w;
        }
      }
      fade_.clear();
    }
    out_frame_ += n;
    return n;
  }
  // Neutral settings and an empty stretcher: the source's frames are given as they are,
  // which costs nothing and changes nothing.
  int read_direct(float* out, int frames) {
    int got = 0;
    while (got < frames && !flushed_) {
      DWORD r = BASS_ChannelGetData(source_, out + static_cast<size_t>(got) * chans_,
                                    static_cast<DWORD>(frames - got) * chans_ * 4 | BASS_DATA_FLOAT);
      if (r == DWORD(-1) || (r == 0 && BASS_ChannelIsActive(source_) == BASS_ACTIVE_STOPPED)) {
        flushed_ = true;
        break;
      }
      if (r == 0) break;  // the source has nothing yet
      got += static_cast<int>(r / 4 / chans_);
    }
    consumed_ += got;
    out_frame_ += got;
    return got;
  }
  bool neutral() const { return tempo_ == 0 && pitch_ == 0 && tempo_freq_ == static_cast<float>(freq_); }
  bool at_end() const override { return carry_.empty() && flushed_ && st_.numSamples() == 0; }
  bool can_seek() const override { return true; }
  bool seek(int64_t frame) override {
    if (!BASS_ChannelSetPosition(source_, static_cast<QWORD>(frame) * source_bpf_,
                                 BASS_POS_BYTE | BASS_POS_FLUSH))
      return false;
    st_.clear();
    direct_ = true;
    fade_.clear();
    carry_.clear();
    flushed_ = false;
    consumed_ = frame;
    out_frame_ = frame;
    segments_.assign(1, Segment{frame, static_cast<double>(frame), speed()});
    return true;
  }
  int64_t length_frames() const override {
    QWORD len = BASS_ChannelGetLength(source_, BASS_POS_BYTE);
    if (len == QWORD(-1)) return -1;
    return static_cast<int64_t>(len / source_bpf_);
  }
  double bitrate_kbps() const override {
    float v = 0;
    return BASS_ChannelGetAttribute(source_, BASS_ATTRIB_BITRATE, &v) ? v : 0;
  }
  bool is_vbr() const override {
    float v = 0;
    return BASS_ChannelGetAttribute(source_, BASS_ATTRIB_VBR, &v) && v != 0;
  }
  const char* tags(DWORD kind) override { return BASS_ChannelGetTags(source_, kind); }

  // Output frames count from the last seek target; each run of them advanced the
  // source by the speed of its time.
  int64_t timeline_frame(int64_t frame) const override {
    const Segment* s = &segments_.front();
    for (const Segment& seg : segments_)
      if (seg.out_frame <= frame) s = &seg;
    double pos = s->source_frame + (frame - s->out_frame) * s->speed;
    pos = std::min(pos, static_cast<double>(consumed_));
    int64_t len = length_frames();
    if (len >= 0) pos = std::min(pos, static_cast<double>(len));
    return static_cast<int64_t>(std::llround(std::max(pos, 0.0)));
  }

  bool set_attribute(DWORD attrib, float value) override {
    switch (attrib) {
      case BASS_ATTRIB_TEMPO:
        change([&] { tempo_ = std::clamp(value, -95.0f, 5000.0f); });
        return true;
      case BASS_ATTRIB_TEMPO_PITCH:
        change([&] { pitch_ = std::clamp(value, -60.0f, 60.0f); });
        return true;
      case BASS_ATTRIB_TEMPO_FREQ: {
        float lo = freq_ * 0.05f, hi = freq_ * 50.0f;
        change([&] { tempo_freq_ = value <= 0 ? static_cast<float>(freq_) : std::clamp(value, lo, hi); });
        return true;
      }
      case BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK:
        prevent_click_ = value != 0;
        return true;
      default: break;
    }
    int opt = option_index(attrib);
    if (opt < 0) return false;
    options_[opt] = static_cast<int>(std::lround(value));
    apply_option(opt);
    return true;
  }
  bool get_attribute(DWORD attrib, float* value) const override {
    switch (attrib) {
      case BASS_ATTRIB_TEMPO: *value = tempo_; return true;
      case BASS_ATTRIB_TEMPO_PITCH: *value = pitch_; return true;
      case BASS_ATTRIB_TEMPO_FREQ: *value = tempo_freq_; return true;
      case BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK: *value = prevent_click_ ? 1.0f : 0.0f; return true;
      default: break;
    }
    int opt = option_index(attrib);
    if (opt < 0) return false;
    *value = static_cast<float>(options_[opt]);
    return true;
  }

  DWORD source() const { return source_; }

 private:
  struct Segment {
    int64_t out_frame;
    double source_frame;
    double speed;
  };

  static int option_index(DWORD attrib) {
    if (attrib >= BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER && attrib <= BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS)
      return static_cast<int>(attrib - BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER);
    return -1;
  }
  void apply_option(int opt) {
    static const int kSetting[6] = {SETTING_USE_AA_FILTER, SETTING_AA_FILTER_LENGTH,
                                    SETTING_USE_QUICKSEEK,  SETTING_SEQUENCE_MS,
                                    SETTING_SEEKWINDOW_MS,  SETTING_OVERLAP_MS};
    int v = options_[opt];
    if (opt == 1) v = std::clamp(v, 8, 128) & ~7;  // the filter wants a multiple of 8
    if (opt == 0 || opt == 2) v = v != 0;
    if (opt >= 3) v = std::max(v, 0);
    st_.setSetting(kSetting[opt], v);
  }
  double speed() const { return (1.0 + tempo_ / 100.0) * (tempo_freq_ / freq_); }
  void apply_speed() {
    st_.setTempoChange(tempo_);
    st_.setPitchSemiTones(pitch_);
    st_.setRate(tempo_freq_ / freq_);
  }
  // The stretcher's effective resampling ratio; its processing order flips where
  // this crosses 1, which is heard as a click.
  double effective_rate() const { return (tempo_freq_ / freq_) * std::pow(2.0, pitch_ / 12.0); }

  template <class F>
  void change(F&& f) {
    double old_rate = effective_rate();
    double here = timeline_frame(out_frame_);
    f();
    bool crossing = (old_rate <= 1.0) != (effective_rate() <= 1.0);
    if (prevent_click_ && crossing && out_frame_ > 0 && !flushed_ && restart_with_fade()) return;
    apply_speed();
    segments_.push_back({out_frame_, here, speed()});
    trim_segments();
  }

  // Keeps what the old settings already made, starts a fresh stretcher at the
  // place that output ends, and cross-fades the two over a few milliseconds.
  bool restart_with_fade() {
    int ready = static_cast<int>(st_.numSamples());
    std::vector<float> old(static_cast<size_t>(ready) * chans_);
    if (ready > 0) st_.receiveSamples(old.data(), ready);
    int64_t end_frame = out_frame_ + ready;
    int64_t resume = timeline_frame(end_frame);
    if (!BASS_ChannelSetPosition(source_, static_cast<QWORD>(resume) * source_bpf_,
                                 BASS_POS_BYTE | BASS_POS_FLUSH)) {
      // Not seekable: the old output is kept and the click is not prevented.
      carry_.insert(carry_.end(), old.begin(), old.end());
      apply_speed();
      segments_.push_back({end_frame, static_cast<double>(resume), speed()});
      trim_segments();
      return true;
    }
    int fade = std::min(ready, kFadeFrames);
    carry_.insert(carry_.end(), old.begin(), old.end() - static_cast<size_t>(fade) * chans_);
    fade_.assign(old.end() - static_cast<size_t>(fade) * chans_, old.end());
    st_.clear();
    apply_speed();
    consumed_ = resume;
    // The cross-fade overlaps the last faded frames with the first new ones.
    segments_.push_back({end_frame - fade, static_cast<double>(resume), speed()});
    trim_segments();
    return true;
  }

  void trim_segments() {
    // The heard position trails the produced one by well under this many changes.
    while (segments_.size() > 64) segments_.pop_front();
  }

  DWORD source_;
  DWORD freq_, chans_, source_bpf_;
  soundtouch::SoundTouch st_;
  std::vector<float> buf_;
  std::vector<float> fade_;   // frames faded out under the first new ones
  std::vector<float> carry_;  // frames made before a restart, still to be given out
  float tempo_ = 0, pitch_ = 0, tempo_freq_ = 0;
  bool prevent_click_ = false;
  bool direct_ = true;  // nothing has gone through the stretcher since the last seek
  int options_[6] = {};
  bool flushed_ = false;
  int64_t consumed_ = 0;   // source frames handed to the stretcher
  int64_t out_frame_ = 0;  // output frames given out, counted from the last seek target
  std::deque<Segment> segments_;
};

}  // namespace

HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags) {
  ChannelPtr src = find_channel(chan);
  if (!src) return fail(BASS_ERROR_HANDLE, HSTREAM(0));
  DWORD freq, chans, ctype, bpf;
  std::string filename;
  {
    std::lock_guard<OwnedRecursiveMutex> g(src->lock);
    if (src->dead) return fail(BASS_ERROR_HANDLE, HSTREAM(0));
    if (!src->is_decode()) return fail(BASS_ERROR_DECODE, HSTREAM(0));
    freq = src->freq;
    chans = src->chans;
    ctype = src->ctype;
    bpf = src->bytes_per_frame();
    filename = src->filename;
  }
  // SoundTouch refuses rates and channel counts it cannot handle by throwing; a file
  // decides both, so that is a failure to report, not a crash.
  std::shared_ptr<TempoSource> source;
  try {
    source = std::make_shared<TempoSource>(chan, freq, chans, bpf);
  } catch (const std::exception&) {
    return fail(BASS_ERROR_FORMAT, HSTREAM(0));
  }
  HSTREAM h = create_stream(source, freq, chans, flags & ~DWORD(BASS_FX_FREESOURCE), ctype, filename);
  if (!h) return 0;
  if (flags & BASS_FX_FREESOURCE) {
    ChannelPtr ch = find_channel(h);
    std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
    ch->owned_source = src;
  }
  set_error(BASS_OK);
  return h;
}

DWORD BASS_FX_TempoGetSource(HSTREAM chan) {
  ChannelPtr ch = find_channel(chan);
  if (!ch) return fail(BASS_ERROR_HANDLE, DWORD(0));
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  auto* t = dynamic_cast<TempoSource*>(ch->source.get());
  if (!t) return fail(BASS_ERROR_NOTAVAIL, DWORD(0));
  set_error(BASS_OK);
  return t->source();
}

DWORD BASS_FX_GetVersion() { return 0x02040000; }
