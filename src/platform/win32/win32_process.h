// Child processes whose output the program reads: a program started straight from an
// argument vector (no shell, nothing re-parsed), its standard output and standard
// error sharing one pipe, no standard input, and no other descriptor of ours.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <vector>

namespace win32 {

struct ChildProcess;

// Starts `program` (a path, not looked up in PATH) with `arguments` after its own name,
// in the program's environment and current folder. Null when the pipe or the process
// could not be made, the program missing or not executable included.
ChildProcess* start_child_process(const std::wstring& program, const std::vector<std::wstring>& arguments);

// Reads what comes next of the output: the number of bytes, 0 once every writer has
// closed it, -1 on a failed read.
long read_child_output(ChildProcess* child, void* buffer, size_t size);

// Closes our end of the output, then waits at most `ms` for the process to end; true
// when it ended.
bool wait_child_exit(ChildProcess* child, DWORD ms);

// The code the process ended with (exit or return of main), once a wait saw it end;
// -1 while it runs, when a signal ended it, or when its end was collected elsewhere.
int child_exit_code(const ChildProcess* child);

// Frees the record. A process still running is left running; its end is collected
// later, so it leaves no zombie behind.
void close_child_process(ChildProcess* child);

}  // namespace win32
