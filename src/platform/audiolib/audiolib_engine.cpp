// The engine: configuration, the output device list, BASS_Init and BASS_Free.
#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/audiolib_mixer.h"
#include "platform/audiolib/audiolib_output.h"

#include <deque>

using namespace audiolib;

namespace {

std::mutex g_config_lock;
std::map<DWORD, int> g_config = {
    {BASS_CONFIG_BUFFER, 500},       {BASS_CONFIG_UPDATEPERIOD, 100},
    {BASS_CONFIG_GVOL_STREAM, 10000}, {BASS_CONFIG_CURVE_VOL, 0},
    {BASS_CONFIG_FLOATDSP, 0},       {BASS_CONFIG_NET_TIMEOUT, 5000},
    {BASS_CONFIG_NET_BUFFER, 5000},  {BASS_CONFIG_NET_PREBUF, 75},
    {BASS_CONFIG_NET_READTIMEOUT, 0}, {BASS_CONFIG_MIDI_VOICES, 128},
};
std::string g_agent = "audiolib";
std::string g_proxy;

std::mutex g_engine_lock;
bool g_initialized = false;
int g_device = -1;

// Device names handed out stay valid for the whole run.
std::mutex g_names_lock;
std::deque<std::string> g_names;
const char* keep_name(const std::string& name) {
  std::lock_guard<std::mutex> g(g_names_lock);
  for (auto& n : g_names)
    if (n == name) return n.c_str();
  g_names.push_back(name);
  return g_names.back().c_str();
}

}  // namespace

namespace audiolib {

int config_value(DWORD option) {
  std::lock_guard<std::mutex> g(g_config_lock);
  auto it = g_config.find(option);
  return it == g_config.end() ? 0 : it->second;
}

std::string config_agent() {
  std::lock_guard<std::mutex> g(g_config_lock);
  return g_agent;
}

std::string config_proxy() {
  std::lock_guard<std::mutex> g(g_config_lock);
  return g_proxy;
}

bool engine_ready() {
  std::lock_guard<std::mutex> g(g_engine_lock);
  return g_initialized;
}

}  // namespace audiolib

BOOL BASS_SetConfig(DWORD option, DWORD value) {
  std::lock_guard<std::mutex> g(g_config_lock);
  int v = static_cast<int>(value);
  switch (option) {
    case BASS_CONFIG_BUFFER: v = std::clamp(v, 10, 5000); break;
    case BASS_CONFIG_UPDATEPERIOD: v = std::clamp(v, 5, 100); break;
    case BASS_CONFIG_GVOL_STREAM: v = std::clamp(v, 0, 10000); break;
    case BASS_CONFIG_CURVE_VOL:
    case BASS_CONFIG_FLOATDSP: v = v ? 1 : 0; break;
    case BASS_CONFIG_NET_TIMEOUT:
    case BASS_CONFIG_NET_READTIMEOUT: v = std::max(v, 0); break;
    case BASS_CONFIG_NET_BUFFER: v = std::clamp(v, 1000, 5000000); break;
    case BASS_CONFIG_NET_PREBUF: v = std::clamp(v, 0, 100); break;
    case BASS_CONFIG_MIDI_VOICES: v = std::clamp(v, 1, 1000); break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  g_config[option] = v;
  set_error(BASS_OK);
  return TRUE;
}

DWORD BASS_GetConfig(DWORD option) {
  std::lock_guard<std::mutex> g(g_config_lock);
  auto it = g_config.find(option);
  if (it == g_config.end()) return fail(BASS_ERROR_ILLTYPE, DWORD(-1));
  set_error(BASS_OK);
  return static_cast<DWORD>(it->second);
}

BOOL BASS_SetConfigPtr(DWORD option, const void* value) {
  std::lock_guard<std::mutex> g(g_config_lock);
  const char* text = static_cast<const char*>(value);
  switch (option) {
    case BASS_CONFIG_NET_AGENT: g_agent = text ? text : ""; break;
    case BASS_CONFIG_NET_PROXY: g_proxy = text ? text : ""; break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  set_error(BASS_OK);
  return TRUE;
}

// Device 0 is "No sound"; 1 onwards are SDL's output devices in SDL's order.
BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info) {
  if (!info) return fail(BASS_ERROR_ILLPARAM, FALSE);
  std::vector<std::string> devices = sdl_output_devices();
  std::string def = sdl_default_output();
  int current = -2;
  {
    std::lock_guard<std::mutex> g(g_engine_lock);
    if (g_initialized) current = g_device;
  }
  if (device == 0) {
    info->name = keep_name("No sound");
    info->driver = keep_name("");
    info->flags = BASS_DEVICE_ENABLED | (devices.empty() ? BASS_DEVICE_DEFAULT : 0) |
                  (current == 0 ? BASS_DEVICE_INIT : 0);
    set_error(BASS_OK);
    return TRUE;
  }
  if (device > devices.size()) return fail(BASS_ERROR_DEVICE, FALSE);
  const std::string& name = devices[device - 1];
  bool is_default = def.empty() ? device == 1 : name == def;
  info->name = keep_name(name);
  info->driver = keep_name("sdl2");
  info->flags = BASS_DEVICE_ENABLED | (is_default ? BASS_DEVICE_DEFAULT : 0) |
                (current == static_cast<int>(device) ? BASS_DEVICE_INIT : 0);
  set_error(BASS_OK);
  return TRUE;
}

DWORD BASS_GetDevice() {
  std::lock_guard<std::mutex> g(g_engine_lock);
  if (!g_initialized) return fail(BASS_ERROR_INIT, DWORD(-1));
  set_error(BASS_OK);
  return static_cast<DWORD>(g_device);
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid) {
  std::lock_guard<std::mutex> g(g_engine_lock);
  if (g_initialized) return fail(BASS_ERROR_ALREADY, FALSE);
  int rate = freq ? static_cast<int>(std::clamp<DWORD>(freq, 8000, 192000)) : 44100;
  std::unique_ptr<Output> out;
  int used = device;
  if (device == -1) {
    // The system default: SDL's default device, else the clock-paced null output.
    out = open_sdl_output("", rate);
    if (out) {
      std::vector<std::string> devices = sdl_output_devices();
      std::string def = sdl_default_output();
      used = 1;
      for (size_t i = 0; i < devices.size(); ++i)
        if (devices[i] == def) used = static_cast<int>(i) + 1;
    } else {
      out = open_null_output(rate);
      used = 0;
    }
  } else if (device == 0) {
    out = open_null_output(rate);
  } else if (device > 0) {
    std::vector<std::string> devices = sdl_output_devices();
    if (static_cast<size_t>(device) > devices.size()) return fail(BASS_ERROR_DEVICE, FALSE);
    out = open_sdl_output(devices[device - 1], rate);
    if (!out) return fail(BASS_ERROR_DRIVER, FALSE);
  } else {
    return fail(BASS_ERROR_DEVICE, FALSE);
  }
  g_device = used;
  g_initialized = true;
  start_mixer(std::move(out));
  set_error(BASS_OK);
  return TRUE;
}

BOOL BASS_Free() {
  {
    std::lock_guard<std::mutex> g(g_engine_lock);
    if (!g_initialized) return fail(BASS_ERROR_INIT, FALSE);
    g_initialized = false;
  }
  stop_mixer();
  for (const ChannelPtr& ch : all_channels()) {
    if (unregister_channel(ch->handle)) destroy_channel(ch);
  }
  set_error(BASS_OK);
  return TRUE;
}
