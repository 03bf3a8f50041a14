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
// Frees the streams and the engine, waiting `ms` at most for the mixer and the output
// device: one stuck in the sound system is left behind.
void audio_shutdown(DWORD ms = 1000);
