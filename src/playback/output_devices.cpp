/*
 * Lists the audio library's output devices and moves playback between them. Devices are numbered
 * from 1 and matched by their UTF-8 names, turned to wide strings. switch_audio_device lets go of
 * the current entry, restarts the library on the chosen device and reopens the same play-list
 * entry where it was. select_audio_device adds saving and speech to it, and show_device_menu feeds
 * it the user's pick.
 */
#include "playback/output_devices.h"

#include "audio/tempo_processor.h"
#include "core/display_refresh.h"
#include "core/localisation.h"
#include "core/main_window_handles.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "ids/command_ids.h"
#include "platform/audiolib/bass.h"
#include "platform/win32/win32.h"
#include "playback/play_entry.h"

int32_t find_device_by_name(const std::wstring& name) {
  if (name.empty()) return -1;
  BASS_DEVICEINFO info{};
  // The walk stops at the first number the library does not know; disabled and unnamed devices
  // never match.
  for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device) {
    if ((info.flags & BASS_DEVICE_ENABLED) && info.name && utf8_to_wide(info.name) == name)
      return static_cast<int32_t>(device);
  }
  return -1;
}

std::wstring device_name(int32_t device) {
  BASS_DEVICEINFO info{};
  if (device <= 0 || !BASS_GetDeviceInfo(static_cast<DWORD>(device), &info) || !info.name) return {};
  return utf8_to_wide(info.name);
}

bool switch_audio_device(int32_t device) {
  // Everything is read before the entry is released: whether it was playing, the position from the
  // tempo processor (0 when none is active) and the current entry's path.
  const bool was_playing = g_output_stream && BASS_ChannelIsActive(g_output_stream) == BASS_ACTIVE_PLAYING;
  double position = 0;
  std::wstring path;
  if (g_output_stream) {
    TempoProcessor* processor = get_tempo_processor();
    if (processor && processor->is_active()) position = processor->position_seconds();
    if (g_current_index >= 0 && g_current_index < static_cast<int>(g_playlist.size()))
      path = g_playlist[static_cast<size_t>(g_current_index)];
    // The played stream goes before the processor that feeds it: a processor destroyed
    // first could wait for ever on the lock its stream holds while it mixes.
    release_audio_entry(true);
    destroy_tempo_processor();
    g_info_stream = 0;
    g_open_bitrate = 0;
  }
  BASS_Free();
  // If the chosen device fails, the system default is tried. The stored device changes only when
  // that works, and false is returned either way with nothing reopened.
  if (!BASS_Init(device, 44100, 0, g_main_window, nullptr)) {
    if (device != -1 && BASS_Init(-1, 44100, 0, g_main_window, nullptr)) {
      g_device_index = -1;
      g_device_name.clear();
    }
    refresh_window_title();
    refresh_status_bar();
    return false;
  }
  g_device_index = device;
  g_device_name = device_name(device);
  // The reopened entry gets a new processor, so the old position is sought on it, and it is paused
  // again if it was paused before.
  if (!path.empty() && open_media_file(path) && g_output_stream) {
    if (TempoProcessor* processor = get_tempo_processor()) processor->seek_seconds(position);
    if (!was_playing) BASS_ChannelPause(g_output_stream);
    refresh_window_title();
    refresh_status_bar();
  }
  return true;
}

void select_audio_device(int32_t device) {
  if (device <= 0) return;
  const std::wstring name = device_name(device);
  if (!switch_audio_device(device)) {
    speak_text(tr_utf8("Failed to switch audio device"), true);
    return;
  }
  g_device_index = device;
  g_device_name = name;
  save_settings();
  speak_text(tr_utf8("Switched to ") + wide_to_utf8(name), true);
}

void show_device_menu(HWND owner) {
  HMENU menu = CreatePopupMenu();
  int items = 0;
  BASS_DEVICEINFO info{};
  for (DWORD device = 1; BASS_GetDeviceInfo(device, &info); ++device) {
    if (!(info.flags & BASS_DEVICE_ENABLED) || !info.name) continue;
    // With no device remembered (-1), the one the library flags as default gets the check.
    const bool current = static_cast<int32_t>(device) == g_device_index ||
                         (g_device_index == -1 && (info.flags & BASS_DEVICE_DEFAULT));
    AppendMenuW(menu, MF_STRING | (current ? MF_CHECKED : MF_UNCHECKED), IDM_DEVICE_FIRST + device,
                utf8_to_wide(info.name).c_str());
    ++items;
  }
  if (items == 0) {
    DestroyMenu(menu);
    speak_text(tr_utf8("No audio devices found"), true);
    return;
  }
  const bool was_hidden = !IsWindowVisible(owner);
  if (was_hidden) ShowWindow(owner, SW_SHOW);
  SetForegroundWindow(owner);
  // At the pointer when it is over the window, else by the window's corner: a keyboard
  // user's pointer may be anywhere on the screen.
  RECT frame{};
  GetWindowRect(owner, &frame);
  POINT at{};
  GetCursorPos(&at);
  // For example, a frame at left 100, top 50 puts the menu at 120, 90.
  if (at.x < frame.left || at.x >= frame.right || at.y < frame.top || at.y >= frame.bottom)
    at = {frame.left + 20, frame.top + 40};
  const int chosen = static_cast<int>(TrackPopupMenu(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTBUTTON, at.x, at.y,
                                                     0, owner, nullptr));
  DestroyMenu(menu);
  // Each item's id is IDM_DEVICE_FIRST plus its device number, so device 3 comes back as 3; a
  // dismissed menu returns 0 and falls outside the range.
  if (chosen >= IDM_DEVICE_FIRST && chosen <= IDM_DEVICE_LAST) select_audio_device(chosen - IDM_DEVICE_FIRST);
  if (was_hidden) ShowWindow(owner, SW_HIDE);
}
