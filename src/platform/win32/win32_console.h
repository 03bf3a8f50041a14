// Console control events: how a program hears that it is asked to end from outside.
// SIGINT (Ctrl+C in a terminal) arrives as CTRL_C_EVENT, SIGHUP (the terminal or the
// session went away) as CTRL_CLOSE_EVENT, SIGTERM (kill, timeout, a logout or a
// shutdown) as CTRL_SHUTDOWN_EVENT.
#pragma once

#include "platform/win32/win32_types.h"

#define CTRL_C_EVENT 0
#define CTRL_BREAK_EVENT 1
#define CTRL_CLOSE_EVENT 2
#define CTRL_LOGOFF_EVENT 5
#define CTRL_SHUTDOWN_EVENT 6

typedef BOOL(WINAPI* PHANDLER_ROUTINE)(DWORD ctrl_type);

// Adds or removes a handler. Handlers run on the UI thread, from its message loop
// (modal loops included), the last added first, until one returns TRUE. When none
// does, the signal has its default effect: the process ends by it. A null handler
// with `add` TRUE makes Ctrl+C ignored; with FALSE it counts again.
// A signal that comes again before the UI thread took the first one also has its
// default effect: a second Ctrl+C ends a program whose loop is stuck.
BOOL SetConsoleCtrlHandler(PHANDLER_ROUTINE handler, BOOL add);

namespace win32 {

// Catches SIGINT, SIGHUP and SIGTERM from now on, before the layer or any handler is
// there: one that comes meanwhile waits for the first handler added, which then gets
// it from the message loop, instead of ending the process at once. A second one of
// the same signal before that still ends it. Called first thing in main.
void hold_console_signals();

// Blocks SIGINT, SIGHUP and SIGTERM in the calling thread until hold_console_signals
// catches them, so that one which comes before main waits for it. Safe to call before
// any start-up code of the libraries has run: it touches nothing but the signal mask.
void block_console_signals();

// True on the UI thread while a signal for the handlers waits for it: the layer's
// waits there (a child's output or end, an HTTP request, a stream being opened) end
// early then, so that the handlers run within moments instead of after the wait.
bool ui_wait_interrupted();

}  // namespace win32

// The debugger's output channel. There is no debugger to listen here: the text is
// appended to the file named by SORVELIN_DEBUG_OUTPUT when that is set (as UTF-8, as
// given: callers end their own lines), and dropped otherwise.
void OutputDebugStringW(LPCWSTR text);
void OutputDebugStringA(LPCSTR text);
