// The audio engine: the output device with its configuration, the format plug-ins
// and the MIDI SoundFont.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

// Starts the engine for the main window; false means the program cannot start.
bool audio_init(HWND window);
void load_plugins();
// "Loaded: ...\nFailed: ..." for the Loaded Plugins command.
std::wstring plugin_report_text();
void audio_shutdown();
