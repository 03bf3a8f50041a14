// The engine: configuration, the output device list, BASS_Init and BASS_Free.
#include "platform/audiolib/audiolib_encode.h"
#include "platform/audiolib/audiolib_mixer.h"
#include "platform/audiolib/audiolib_output.h"
#include "platform/audiolib/audiolib_threads.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>

using namespace audiolib;

namespace {

// Values read by the mixer for every block: plain atomics, so it takes no lock.
struct ConfigItem {
  DWORD option;
  std::atomic<int> value;
};
ConfigItem g_config[] = {
    {BASS_CONFIG_BUFFER, 500},       {BASS_CONFIG_UPDATEPERIOD, 100},
    {BASS_CONFIG_GVOL_STREAM, 10000}, {BASS_CONFIG_CURVE_VOL, 0},
    {BASS_CONFIG_FLOATDSP, 0},       {BASS_CONFIG_NET_TIMEOUT, 5000},
    {BASS_CONFIG_NET_BUFFER, 5000},  {BASS_CONFIG_NET_PREBUF, 75},
    {BASS_CONFIG_NET_READTIMEOUT, 0}, {BASS_CONFIG_MIDI_VOICES, 128},
};

ConfigItem* config_item(DWORD option) {
  for (ConfigItem& c : g_config)
    if (c.option == option) return &c;
  return nullptr;
}

// What the library keeps for the whole run lives on the heap and is never destroyed:
// a thread still running while statics are destroyed finds it intact.
struct Texts {
  std::mutex lock;
  std::string agent = "audiolib";
  std::string proxy;
  std::deque<std::string> names;  // device names handed out stay valid for the whole run
};
Texts& texts() {
  static Texts* t = new Texts;
  return *t;
}

const char* keep_name(const std::string& name) {
  Texts& t = texts();
  std::lock_guard<std::mutex> g(t.lock);
  for (auto& n : t.names)
    if (n == name) return n.c_str();
  t.names.push_back(name);
  return t.names.back().c_str();
}

std::mutex g_engine_lock;
bool g_initialized = false;
bool g_exiting = false;
int g_device = -1;

// What BASS_Free waits for the mixer and the device unless told otherwise.
constexpr DWORD kFreeWaitMs = 1000;
// What the exit hook waits, for the mixer, its device and the workers together: a
// callback of the program may be waiting for the exiting thread, a device or a worker
// may be stuck in the system, and the process must still end at once.
constexpr auto kExitWait = std::chrono::milliseconds(300);

// Run by exit(), also from another thread or on return from main: the mixer and
// the workers are stopped before the statics they might touch are destroyed, and
// recordings are finished. The channels are kept: nothing of theirs is freed under a
// thread that is still inside the library. What is stuck past the wait is left to
// the process's end.
void on_process_exit() {
  {
    std::lock_guard<std::mutex> g(g_engine_lock);
    if (g_exiting) return;
    g_exiting = true;
    g_initialized = false;
  }
  const auto until = std::chrono::steady_clock::now() + kExitWait;
  const bool mixer_stopped = stop_mixer(kExitWait);
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
  stop_workers(std::max(left, std::chrono::milliseconds(0)));
  if (mixer_stopped) finish_all_encoders();
}

}  // namespace

namespace audiolib {

int config_value(DWORD option) {
  ConfigItem* c = config_item(option);
  return c ? c->value.load(std::memory_order_relaxed) : 0;
}

std::string config_agent() {
  Texts& t = texts();
  std::lock_guard<std::mutex> g(t.lock);
  return t.agent;
}

std::string config_proxy() {
  Texts& t = texts();
  std::lock_guard<std::mutex> g(t.lock);
  return t.proxy;
}

bool engine_ready() {
  std::lock_guard<std::mutex> g(g_engine_lock);
  return g_initialized;
}

void install_exit_hook() { std::atexit(on_process_exit); }

bool process_exiting() {
  std::lock_guard<std::mutex> g(g_engine_lock);
  return g_exiting;
}

}  // namespace audiolib

BOOL BASS_SetConfig(DWORD option, DWORD value) {
  ConfigItem* c = config_item(option);
  if (!c) return fail(BASS_ERROR_ILLTYPE, FALSE);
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
    default: break;
  }
  c->value.store(v, std::memory_order_relaxed);
  set_error(BASS_OK);
  return TRUE;
}

DWORD BASS_GetConfig(DWORD option) {
  ConfigItem* c = config_item(option);
  if (!c) return fail(BASS_ERROR_ILLTYPE, DWORD(-1));
  set_error(BASS_OK);
  return static_cast<DWORD>(c->value.load(std::memory_order_relaxed));
}

BOOL BASS_SetConfigPtr(DWORD option, const void* value) {
  Texts& t = texts();
  std::lock_guard<std::mutex> g(t.lock);
  const char* text = static_cast<const char*>(value);
  switch (option) {
    case BASS_CONFIG_NET_AGENT: t.agent = text ? text : ""; break;
    case BASS_CONFIG_NET_PROXY: t.proxy = text ? text : ""; break;
    default: return fail(BASS_ERROR_ILLTYPE, FALSE);
  }
  set_error(BASS_OK);
  return TRUE;
}

// Device 0 is "No sound"; 1 onwards are SDL's output devices in SDL's order.
BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info) {
  if (!info) return fail(BASS_ERROR_ILLPARAM, FALSE);
  std::vector<std::string> devices = sdl_output_devices();
  const int def = sdl_default_output();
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
  bool is_default = static_cast<int>(device) - 1 == def;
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
  static std::once_flag hook;
  std::call_once(hook, install_exit_hook);
  std::lock_guard<std::mutex> g(g_engine_lock);
  if (g_exiting) return fail(BASS_ERROR_INIT, FALSE);
  if (g_initialized) return fail(BASS_ERROR_ALREADY, FALSE);
  int rate = freq ? static_cast<int>(std::clamp<DWORD>(freq, 8000, 192000)) : 44100;
  std::unique_ptr<Output> out;
  int used = device;
  if (device == -1) {
    // The system default: SDL's default device, else the clock-paced null output.
    out = open_sdl_output(-1, rate);
    if (out) {
      used = std::max(sdl_default_output(), 0) + 1;
    } else {
      out = open_null_output(rate);
      used = 0;
    }
  } else if (device == 0) {
    out = open_null_output(rate);
  } else if (device > 0) {
    std::vector<std::string> devices = sdl_output_devices();
    if (static_cast<size_t>(device) > devices.size()) return fail(BASS_ERROR_DEVICE, FALSE);
    out = open_sdl_output(device - 1, rate);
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

BOOL BASS_Free() { return BASS_FreeWithin(kFreeWaitMs); }

BOOL BASS_FreeWithin(DWORD ms) {
  {
    std::lock_guard<std::mutex> g(g_engine_lock);
    if (!g_initialized) return fail(BASS_ERROR_INIT, FALSE);
    g_initialized = false;
  }
  stop_mixer(std::chrono::milliseconds(ms));
  for (const ChannelPtr& ch : all_channels()) {
    if (unregister_channel(ch->handle)) destroy_channel(ch);
  }
  set_error(BASS_OK);
  return TRUE;
}
