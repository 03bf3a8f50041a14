// Letting the user pick one of a station's streams.
#pragma once

#include "platform/win32/win32_types.h"
#include "radio/radio_playlist.h"

#include <string>
#include <vector>

// No candidate: empty. One: its URL at once. More: a popup menu of their labels at the
// mouse pointer; the chosen one's URL, or empty when the menu is dismissed.
std::wstring choose_stream_popup(HWND owner, const std::vector<StreamCandidate>& candidates);
