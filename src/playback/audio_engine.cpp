/*
 * Brings up the audio library for the main window and tears it down again. audio_init sets the
 * buffer options, opens the saved output device or falls back to the default one, then loads the
 * format plug-ins, sets up the MIDI SoundFont and applies the network stream settings.
 * load_plugins sorts each plug-in name into a loaded list or a failed list, and plugin_report_text
 * turns those two lists into the report. audio_shutdown frees the output stream, then the source
 * stream, and clears the stream globals before the engine is freed.
 */
#include "playback/audio_engine.h"

#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "playback/output_devices.h"

namespace {

// Each name here is tried in the lib folder first, then beside the executable; this order is also
// the order of the report lists.
const wchar_t* const kPlugins[] = {L"bassflac.dll", L"bassopus.dll", L"basswma.dll", L"basswv.dll",
                                   L"bassape.dll",  L"bassalac.dll", L"bassmidi.dll", L"basscd.dll",
                                   L"bassdsd.dll",  L"basshls.dll",  L"bassmix.dll",  L"bass_aac.dll"};

const char kUserAgent[] = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

void show_init_error(HWND window) {
  MessageBoxW(window, tr("Failed to initialize BASS audio library."), g_app_title, MB_ICONERROR);
}

// The separator goes in only once text is non-empty, so {a, b} gives "a, b"; an empty list gives
// "(none)".
std::wstring joined(const std::vector<std::wstring>& names) {
  if (names.empty()) return L"(none)";
  std::wstring text;
  for (const std::wstring& n : names) text += (text.empty() ? L"" : L", ") + n;
  return text;
}

}  // namespace

bool audio_init(HWND window) {
  BASS_SetConfig(BASS_CONFIG_BUFFER, static_cast<DWORD>(g_buffer_size_ms));
  BASS_SetConfig(BASS_CONFIG_UPDATEPERIOD, static_cast<DWORD>(g_update_period_ms));
  BASS_SetConfig(BASS_CONFIG_CURVE_VOL, TRUE);

  // -1 stands for the default device. The retry with -1 happens only when the first attempt used a
  // named device, so a failing default is never tried twice.
  g_device_index = find_device_by_name(g_device_name);
  if (!BASS_Init(g_device_index, 44100, 0, window, nullptr)) {
    if (g_device_index == -1 || !BASS_Init(-1, 44100, 0, window, nullptr)) {
      show_init_error(window);
      return false;
    }
    // The saved device is gone: the default is used and the setting emptied.
    g_device_index = -1;
    g_device_name.clear();
  }

  load_plugins();

  // Any earlier font is freed first, so a second call does not keep two. g_midi_soundfont stays 0
  // when no path is set or the load fails.
  if (g_midi_soundfont) BASS_MIDI_FontFree(g_midi_soundfont);
  g_midi_soundfont = 0;
  BASS_SetConfig(BASS_CONFIG_MIDI_VOICES, static_cast<DWORD>(g_midi_max_voices));
  if (!g_midi_soundfont_path.empty()) {
    const HSOUNDFONT font = BASS_MIDI_FontInit(g_midi_soundfont_path.c_str(), BASS_UNICODE);
    if (font) {
      g_midi_soundfont = font;
      // With handle 0 the font becomes the default for MIDI streams, with all presets (-1) of bank
      // 0.
      BASS_MIDI_FONT entry{font, -1, 0};
      BASS_MIDI_StreamSetFonts(0, &entry, 1);
    }
  }

  BASS_SetConfigPtr(BASS_CONFIG_NET_AGENT, kUserAgent);
  // The open of a stream holds the UI thread: a server gets 10 s to answer and start it.
  // Once it plays, only 30 s without a byte end it.
  BASS_SetConfig(BASS_CONFIG_NET_TIMEOUT, 10000);
  BASS_SetConfig(BASS_CONFIG_NET_READTIMEOUT, 30000);
  BASS_SetConfig(BASS_CONFIG_NET_BUFFER, 10000);
  // With a 10000 ms network buffer, a prebuffer of 50 percent means about 5 s is fetched before a
  // stream starts playing.
  BASS_SetConfig(BASS_CONFIG_NET_PREBUF, 50);
  return true;
}

void load_plugins() {
  const std::wstring folder = executable_folder();
  for (const wchar_t* name : kPlugins) {
    // A plug-in counts as failed only when both paths fail. With BASS_UNICODE the path is read as
    // wide text, which is why it is cast.
    const std::wstring in_lib = folder + L"lib/" + name;
    const std::wstring beside = folder + name;
    const bool loaded = BASS_PluginLoad(reinterpret_cast<const char*>(in_lib.c_str()), BASS_UNICODE) ||
                        BASS_PluginLoad(reinterpret_cast<const char*>(beside.c_str()), BASS_UNICODE);
    (loaded ? g_loaded_plugins : g_failed_plugins).push_back(name);
  }
}

std::wstring plugin_report_text() {
  return tr("Loaded: ") + joined(g_loaded_plugins) + L"\n" + tr("Failed: ") + joined(g_failed_plugins);
}

void audio_shutdown(DWORD ms) {
  if (g_output_stream) BASS_StreamFree(g_output_stream);
  g_output_stream = 0;
  if (g_source_stream) BASS_StreamFree(g_source_stream);
  g_source_stream = 0;
  // g_info_stream is only cleared here, not freed, and g_open_bitrate is reset together with the
  // handles.
  g_info_stream = 0;
  g_open_bitrate = 0;
  BASS_FreeWithin(ms);
}
