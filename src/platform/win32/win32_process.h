// Child processes whose output the program reads: a program started straight from an
// argument vector (no shell, nothing re-parsed), its standard output and standard
// error sharing one pipe, no standard input, and no other descriptor of ours. Each
// leads a process group of its own: ending it ends what it started as well.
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

// Waits at most `ms` for output: 1 when a read will not block (data, or the end of the
// output), 0 when nothing came in time, -1 when the wait failed or was cut short on the
// UI thread by a close signal (see win32::ui_wait_interrupted).
int wait_child_output(ChildProcess* child, DWORD ms);

// Closes our end of the output, then waits at most `ms` for the process to end; true
// when it ended. On the UI thread a close signal cuts the wait short.
bool wait_child_exit(ChildProcess* child, DWORD ms);

// Ends the process and its group at once (SIGKILL) and collects its end. Our end of
// the output is closed.
void kill_child_process(ChildProcess* child);

// The code the process ended with (exit or return of main), once a wait saw it end;
// -1 while it runs, when a signal ended it, or when its end was collected elsewhere.
int child_exit_code(const ChildProcess* child);

// Frees the record. A process still running is left running; its end is collected
// later, so it leaves no zombie behind.
void close_child_process(ChildProcess* child);

// Ends every process that close_child_process left running, with its group; for the
// program's close, which leaves no child of its own behind.
void end_left_children(DWORD ms = 200);

}  // namespace win32
