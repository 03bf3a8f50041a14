// File names made from outside text (episode titles, recording templates): one name
// component that hides nothing and fits what a Linux file system takes.
#pragma once

#include <string>

// The text as one file-name component: '"', '*', '/', ':', '<', '>', '?', '\' and '|'
// become '_', control characters blanks, runs of blanks one blank; leading and trailing
// blanks and full stops go (no name starts with '.'). Nothing else changes.
std::wstring sanitize_file_name(const std::wstring& text);

// The base name shortened, at a character boundary, so that base, a " (N)" number,
// the extension and a temporary suffix (".part", ".N") fit the 255 bytes a name may have
// on Linux; trailing blanks and full stops of the cut are removed too.
std::wstring fit_file_name(const std::wstring& base, const std::wstring& extension);

