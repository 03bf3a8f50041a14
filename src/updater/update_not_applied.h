// An update the script could not put in place (the program had ended by then): told at
// the next start, from the note the script leaves beside the executable.
#pragma once

#include "platform/win32/win32_types.h"

// Whether a note waits to be told.
bool update_not_applied_noted();
// Takes the note away, then tells it in a box with what the script met; nothing without one.
void tell_update_not_applied(HWND owner);
