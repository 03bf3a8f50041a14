// A program started to outlive this one: a session of its own, no terminal, standard
// input and output on /dev/null, nothing of ours inherited.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

namespace win32 {

// Starts `program` (a path) with `arguments` in `folder`; it is nobody's child here,
// so it leaves no zombie behind. False with the last error set when it could not be
// started (the program missing or not executable included).
bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& folder);

}  // namespace win32
