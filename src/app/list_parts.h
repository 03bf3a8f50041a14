// A long list box filled a part at a time, the rest from its dialog's timer, which comes
// only when no key is waiting: the dialog is there at once with its first lines and
// never stops answering.
#pragma once

#include "platform/win32/win32_types.h"

#include <cstddef>
#include <functional>
#include <string>

inline constexpr size_t kListLinesPerPart = 2000;

// Adds the lines `next` gives (false once none is left) to `list`, at most
// kListLinesPerPart, with its drawing off so that the part is one change. True while
// `next` may give more.
bool add_list_part(HWND list, const std::function<bool(std::wstring& line)>& next);
