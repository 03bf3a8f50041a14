// A program started to outlive this one: a session of its own, no terminal, standard
// input and output on /dev/null, nothing of ours inherited.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

namespace win32 {

// What starting a detached program came to. `exec_failed`: the folder or the program
// itself was refused (`error` says why); otherwise, when not started, nothing could be
// set up to start it.
struct DetachedStart {
  bool started = false;
  bool exec_failed = false;
  int error = 0;  // an errno value
};

// Starts `argv[0]` (a path) with the rest of `argv` in `folder` (none: ours), as below.
DetachedStart start_detached(const std::vector<std::string>& argv, const std::string& folder);

// Starts `program` (a path) with `arguments` in `folder`; it is nobody's child here,
// so it leaves no zombie behind. False with the last error set when it could not be
// started (the program missing or not executable included).
bool start_detached_process(const std::wstring& program, const std::vector<std::wstring>& arguments,
                            const std::wstring& folder);

}  // namespace win32
