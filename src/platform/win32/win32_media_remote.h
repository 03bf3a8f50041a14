// The desktop's media controls: the media keys, the sound menu and tools such as
// playerctl reach a player over MPRIS on the session bus. Requests arrive as
// WM_COMMAND posted to the window; what plays is told to the layer, which answers the
// clients and signals them when it changes.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstdint>
#include <string>

namespace win32 {

// The command ids posted for each request (0: the request does nothing).
struct MediaRemoteCommands {
  UINT play_pause = 0;
  UINT play = 0;
  UINT pause = 0;
  UINT stop = 0;
  UINT previous = 0;
  UINT next = 0;
};

enum class MediaPlayback { stopped, playing, paused };

struct MediaNowPlaying {
  MediaPlayback playback = MediaPlayback::stopped;
  // Changes whenever another item is loaded; 0 for none.
  uint64_t item = 0;
  std::wstring title;
  std::wstring artist;
  int64_t length_us = 0;  // 0: unknown
  int64_t position_us = 0;
};

// Owns org.mpris.MediaPlayer2.<name> on the session bus (while another process holds
// it, the same name with ".instance<pid>" added). `identity` is the player's name as
// shown, `desktop_entry` its desktop id without ".desktop". False without a session
// bus; the program runs on without it. Call on the UI thread.
bool media_remote_start(HWND window, const std::wstring& name, const std::wstring& identity,
                        const std::wstring& desktop_entry, const MediaRemoteCommands& commands);
// What plays now. The clients are signalled when the state or the item's details
// changed since the last call; the position is only answered when asked.
void media_remote_update(const MediaNowPlaying& now);
// Leaves the bus.
void media_remote_stop();
// The bus name owned, "" when none.
std::wstring media_remote_bus_name();

}  // namespace win32
