// MIDI files through FluidSynth: our own sequencer over the file's events, so that
// length and seeking follow the file's tempo map exactly; SoundFonts are loaded once
// and shared by the streams that use them.
#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/audiolib_midi_file.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

namespace audiolib {

namespace {

struct FontData {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* loader = nullptr;  // owns the loaded font
  fluid_sfont_t* sfont = nullptr;
  ~FontData() {
    if (loader) delete_fluid_synth(loader);
    if (settings) delete_fluid_settings(settings);
  }
};

std::mutex g_font_lock;
// Never destroyed, like the library's other process-wide lists.
std::map<HSOUNDFONT, std::shared_ptr<FontData>>& g_fonts = *new std::map<HSOUNDFONT, std::shared_ptr<FontData>>;
std::vector<BASS_MIDI_FONT>& g_default_fonts = *new std::vector<BASS_MIDI_FONT>;
const char* kSystemFont = "/usr/share/sounds/sf2/default-GM.sf2";

void quiet_log(int, const char*, void*) {}

void quiet_fluidsynth() {
  static std::once_flag once;
  std::call_once(once, [] {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, quiet_log, nullptr);
  });
}

std::shared_ptr<FontData> load_font(const std::string& path) {
  quiet_fluidsynth();
  auto f = std::make_shared<FontData>();
  f->settings = new_fluid_settings();
  f->loader = new_fluid_synth(f->settings);
  if (!f->loader) return nullptr;
  int id = fluid_synth_sfload(f->loader, path.c_str(), 0);
  if (id == FLUID_FAILED) return nullptr;
  f->sfont = fluid_synth_get_sfont_by_id(f->loader, id);
  return f->sfont ? f : nullptr;
}

std::shared_ptr<FontData> font_of(HSOUNDFONT h) {
  std::lock_guard<std::mutex> g(g_font_lock);
  auto it = g_fonts.find(h);
  return it == g_fonts.end() ? nullptr : it->second;
}

class MidiSource : public Source {
 public:
  ~MidiSource() override {
    if (synth_) {
      for (auto& f : fonts_) fluid_synth_remove_sfont(synth_, f->sfont);
      delete_fluid_synth(synth_);
    }
    if (settings_) delete_fluid_settings(settings_);
  }

  // BASS_OK, or the error code of the failure.
  int open(const std::string& path, DWORD rate, bool sinc) {
    std::ifstream f(path, std::ios::binary | std::ios::ate);
    if (!f) return BASS_ERROR_FILEOPEN;
    const int64_t size = static_cast<int64_t>(f.tellg());
    if (size < 0 || size > kMaxMidiFileBytes) return BASS_ERROR_FILEFORM;
    std::string data(static_cast<size_t>(size), '\0');
    f.seekg(0);
    if (!f.read(data.data(), size)) return BASS_ERROR_FILEOPEN;
    if (!parse_midi(std::move(data), rate, events_, length_)) return BASS_ERROR_FILEFORM;
    quiet_fluidsynth();
    settings_ = new_fluid_settings();
    fluid_settings_setnum(settings_, "synth.sample-rate", rate);
    fluid_settings_setint(settings_, "synth.polyphony", config_value(BASS_CONFIG_MIDI_VOICES));
    synth_ = new_fluid_synth(settings_);
    if (!synth_) return BASS_ERROR_FILEFORM;
    if (sinc) fluid_synth_set_interp_method(synth_, -1, FLUID_INTERP_HIGHEST);
    return BASS_OK;
  }

  void set_fonts(std::vector<std::shared_ptr<FontData>> fonts) {
    for (auto& f : fonts_) fluid_synth_remove_sfont(synth_, f->sfont);
    fonts_.clear();
    // The first font of the list has the highest precedence, so it goes on top.
    for (auto it = fonts.rbegin(); it != fonts.rend(); ++it)
      if (*it && fluid_synth_add_sfont(synth_, (*it)->sfont) != FLUID_FAILED)
        fonts_.push_back(*it);
    fluid_synth_program_reset(synth_);
  }

  int read(float* out, int frames) override {
    int done = 0;
    while (done < frames && cur_ < length_) {
      dispatch_due();
      int64_t until = std::min<int64_t>(cur_ + (frames - done), length_);
      if (next_ < events_.size()) until = std::min(until, std::max(events_[next_].frame, cur_ + 1));
      int n = static_cast<int>(until - cur_);
      float* o = out + static_cast<size_t>(done) * 2;
      fluid_synth_write_float(synth_, n, o, 0, 2, o, 1, 2);
      cur_ = until;
      done += n;
    }
    if (cur_ >= length_) dispatch_due();
    return done;
  }
  bool at_end() const override { return cur_ >= length_; }
  bool can_seek() const override { return true; }
  bool seek(int64_t frame) override {
    frame = std::clamp<int64_t>(frame, 0, length_);
    fluid_synth_all_sounds_off(synth_, -1);
    fluid_synth_system_reset(synth_);
    next_ = 0;
    // Programs, controllers and bends set before the target still apply there.
    while (next_ < events_.size() && events_[next_].frame < frame) {
      uint8_t kind = events_[next_].status & 0xF0;
      if (kind != 0x80 && kind != 0x90) send(events_[next_]);
      ++next_;
    }
    cur_ = frame;
    return true;
  }
  int64_t length_frames() const override { return length_; }
  void set_voices(int voices) override {
    fluid_synth_set_polyphony(synth_, std::clamp(voices, 1, 1000));
  }
  int voices() const override { return fluid_synth_get_polyphony(synth_); }

 private:
  void dispatch_due() {
    while (next_ < events_.size() && events_[next_].frame <= cur_) send(events_[next_++]);
  }
  void send(const MidiEvent& e) {
    int chan = e.status & 0x0F;
    switch (e.status & 0xF0) {
      case 0x80: fluid_synth_noteoff(synth_, chan, e.d1); break;
      case 0x90:
        if (e.d2)
          fluid_synth_noteon(synth_, chan, e.d1, e.d2);
        else
          fluid_synth_noteoff(synth_, chan, e.d1);
        break;
      case 0xA0: fluid_synth_key_pressure(synth_, chan, e.d1, e.d2); break;
      case 0xB0: fluid_synth_cc(synth_, chan, e.d1, e.d2); break;
      case 0xC0: fluid_synth_program_change(synth_, chan, e.d1); break;
      case 0xD0: fluid_synth_channel_pressure(synth_, chan, e.d1); break;
      case 0xE0: fluid_synth_pitch_bend(synth_, chan, e.d1 | e.d2 << 7); break;
      case 0xF0:
        if ((e.status == 0xF0 || e.status == 0xF7) && !e.sysex.empty())
          fluid_synth_sysex(synth_, e.sysex.data(), static_cast<int>(e.sysex.size()), nullptr,
                            nullptr, nullptr, 0);
        break;
    }
  }

  fluid_settings_t* settings_ = nullptr;
  fluid_synth_t* synth_ = nullptr;
  std::vector<std::shared_ptr<FontData>> fonts_;
  std::vector<MidiEvent> events_;
  size_t next_ = 0;
  int64_t cur_ = 0;
  int64_t length_ = 0;
};

std::vector<std::shared_ptr<FontData>> resolve(const std::vector<BASS_MIDI_FONT>& fonts) {
  std::vector<std::shared_ptr<FontData>> out;
  for (const BASS_MIDI_FONT& f : fonts)
    if (auto d = font_of(f.font)) out.push_back(d);
  return out;
}

bool midi_set_fonts(Source* source, const std::vector<BASS_MIDI_FONT>& fonts) {
  auto* m = dynamic_cast<MidiSource*>(source);
  if (!m) return false;
  m->set_fonts(resolve(fonts));
  return true;
}

}  // namespace

bool is_midi_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  char head[12] = {};
  if (!f.read(head, 12)) return false;
  return std::memcmp(head, "MThd", 4) == 0 ||
         (std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "RMID", 4) == 0);
}

bool is_midi_source(Source* source) { return dynamic_cast<MidiSource*>(source) != nullptr; }

std::vector<BASS_MIDI_FONT> default_midi_fonts() {
  {
    std::lock_guard<std::mutex> g(g_font_lock);
    if (!g_default_fonts.empty()) return g_default_fonts;
  }
  // Without a default of the program's, the system's General MIDI font is used.
  HSOUNDFONT h = BASS_MIDI_FontInit(kSystemFont, 0);
  if (!h) return {};
  std::lock_guard<std::mutex> g(g_font_lock);
  if (g_default_fonts.empty()) g_default_fonts.push_back(BASS_MIDI_FONT{h, -1, 0});
  return g_default_fonts;
}

std::shared_ptr<Source> open_midi_file(const std::string& path, DWORD rate,
                                       const std::vector<BASS_MIDI_FONT>& fonts, bool sinc,
                                       int& error) {
  auto src = std::make_shared<MidiSource>();
  error = src->open(path, rate, sinc);
  if (error != BASS_OK) return nullptr;
  src->set_fonts(resolve(fonts));
  return src;
}

}  // namespace audiolib

using namespace audiolib;

HSOUNDFONT BASS_MIDI_FontInit(const void* file, DWORD flags) {
  std::string path = path_from_api(file, flags);
  std::ifstream probe(path, std::ios::binary);
  if (!probe) return fail(BASS_ERROR_FILEOPEN, HSOUNDFONT(0));
  auto font = load_font(path);
  if (!font) return fail(BASS_ERROR_FILEFORM, HSOUNDFONT(0));
  HSOUNDFONT h = next_handle();
  std::lock_guard<std::mutex> g(g_font_lock);
  g_fonts[h] = font;
  set_error(BASS_OK);
  return h;
}

BOOL BASS_MIDI_FontFree(HSOUNDFONT handle) {
  std::lock_guard<std::mutex> g(g_font_lock);
  if (!g_fonts.erase(handle)) return fail(BASS_ERROR_HANDLE, FALSE);
  // Streams that use the font keep their reference until they are freed.
  g_default_fonts.erase(std::remove_if(g_default_fonts.begin(), g_default_fonts.end(),
                                       [&](const BASS_MIDI_FONT& f) { return f.font == handle; }),
                        g_default_fonts.end());
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_MIDI_StreamSetFonts(HSTREAM handle, const void* fonts, DWORD count) {
  const auto* list = static_cast<const BASS_MIDI_FONT*>(fonts);
  if (count && !list) return fail(BASS_ERROR_ILLPARAM, FALSE);
  std::vector<BASS_MIDI_FONT> v(list, list + count);
  for (const BASS_MIDI_FONT& f : v)
    if (!font_of(f.font)) return fail(BASS_ERROR_HANDLE, FALSE);
  if (handle == 0) {
    std::lock_guard<std::mutex> g(g_font_lock);
    g_default_fonts = v;
    set_error(BASS_OK);
    return TRUE;
  }
  ChannelPtr ch = find_channel(handle);
  if (!ch) return fail(BASS_ERROR_HANDLE, FALSE);
  std::lock_guard<OwnedRecursiveMutex> g(ch->lock);
  auto src = ch->source;
  if (!src || !midi_set_fonts(src.get(), v)) return fail(BASS_ERROR_ILLTYPE, FALSE);
  set_error(BASS_OK);
  return TRUE;
}

HSTREAM BASS_MIDI_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                   DWORD flags, DWORD freq) {
  if (!engine_ready()) return fail(BASS_ERROR_INIT, HSTREAM(0));
  if (mem || offset) return fail(BASS_ERROR_NOTAVAIL, HSTREAM(0));
  std::string path = path_from_api(file, flags);
  if (!is_regular_file(path)) return fail(BASS_ERROR_FILEOPEN, HSTREAM(0));
  DWORD rate = freq ? freq : static_cast<DWORD>(device_rate());
  int error = BASS_ERROR_FILEFORM;
  auto src = open_midi_file(path, rate, default_midi_fonts(), flags & BASS_MIDI_SINCINTER, error);
  if (!src) return fail(error, HSTREAM(0));
  return create_stream(src, rate, 2, flags, BASS_CTYPE_STREAM_MIDI, path);
}
