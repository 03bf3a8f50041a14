#include "playback/libmpv_loader.h"

#include "platform/win32/win32.h"

MpvApi g_mpv_api;
HMODULE g_mpv_module = nullptr;
int32_t g_libmpv_state = -1;

namespace {

// Every entry point resolved: a module that lacks one is never used.
bool g_mpv_api_complete = false;

// The Linux names of the library, newest interface first.
const wchar_t* const kModuleNames[] = {L"libmpv.so.2", L"libmpv.so.1", L"libmpv.so"};

template <typename F>
void take(F& slot, FARPROC address) {
  slot = reinterpret_cast<F>(address);
}

struct EntryPoint {
  const char* name;
  void (*store)(FARPROC);
};

#define MPV_ENTRY(field) {"mpv_" #field, [](FARPROC p) { take(g_mpv_api.field, p); }}

// In the order they are looked up; the first one missing ends the look-up.
const EntryPoint kEntryPoints[] = {
    MPV_ENTRY(create),          MPV_ENTRY(initialize),      MPV_ENTRY(destroy),
    MPV_ENTRY(terminate_destroy), MPV_ENTRY(set_option),    MPV_ENTRY(set_option_string),
    MPV_ENTRY(command),         MPV_ENTRY(command_async),   MPV_ENTRY(command_string),
    MPV_ENTRY(set_property),    MPV_ENTRY(set_property_string), MPV_ENTRY(get_property),
    MPV_ENTRY(get_property_string), MPV_ENTRY(observe_property), MPV_ENTRY(wait_event),
    MPV_ENTRY(free),            MPV_ENTRY(free_node_contents), MPV_ENTRY(error_string),
};

#undef MPV_ENTRY

}  // namespace

bool load_libmpv() {
  if (g_mpv_module) return g_mpv_api_complete;
  for (const wchar_t* name : kModuleNames) {
    g_mpv_module = LoadLibraryW(name);
    if (g_mpv_module) break;
  }
  if (!g_mpv_module) return false;
  for (const EntryPoint& entry : kEntryPoints) {
    FARPROC address = GetProcAddress(g_mpv_module, entry.name);
    if (!address) return false;  // the module stays loaded, what resolved stays set
    entry.store(address);
  }
  g_mpv_api_complete = true;
  return true;
}

bool video_engine_available() {
  if (g_libmpv_state == -1) g_libmpv_state = load_libmpv() ? 1 : 0;
  return g_libmpv_state == 1;
}
