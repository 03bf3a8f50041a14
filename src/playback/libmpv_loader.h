// libmpv, loaded when a video first needs it: the module and its entry points.
#pragma once

#include "platform/win32/win32_types.h"

#include <mpv/client.h>

#include <cstdint>

// The entry points the video engine calls, resolved at once when the module loads.
struct MpvApi {
  decltype(&mpv_create) create = nullptr;
  decltype(&mpv_initialize) initialize = nullptr;
  decltype(&mpv_destroy) destroy = nullptr;
  decltype(&mpv_terminate_destroy) terminate_destroy = nullptr;
  decltype(&mpv_set_option) set_option = nullptr;
  decltype(&mpv_set_option_string) set_option_string = nullptr;
  decltype(&mpv_command) command = nullptr;
  decltype(&mpv_command_async) command_async = nullptr;
  decltype(&mpv_command_string) command_string = nullptr;
  decltype(&mpv_set_property) set_property = nullptr;
  decltype(&mpv_set_property_string) set_property_string = nullptr;
  decltype(&mpv_get_property) get_property = nullptr;
  decltype(&mpv_get_property_string) get_property_string = nullptr;
  decltype(&mpv_observe_property) observe_property = nullptr;
  decltype(&mpv_wait_event) wait_event = nullptr;
  decltype(&mpv_free) free = nullptr;
  decltype(&mpv_free_node_contents) free_node_contents = nullptr;
  decltype(&mpv_error_string) error_string = nullptr;
};

extern MpvApi g_mpv_api;
extern HMODULE g_mpv_module;  // null until loaded
// -1 not tried yet, 0 not available, 1 loaded with every entry point.
extern int32_t g_libmpv_state;

// Loads the module (libmpv.so.2, then .so.1, then the plain name, through the
// program's library search) and resolves every entry point; true when all resolved.
bool load_libmpv();
// Whether video can be played: the first answer holds for the whole run.
bool video_engine_available();
