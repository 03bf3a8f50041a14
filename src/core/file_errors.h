// Why a file of the program's own could not be used, in the user's language, from the
// error code the layer left.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>

std::wstring file_error_reason(DWORD code);
