/*
 * Turns processor faults raised inside run_guarded into Windows exception codes instead of ending
 * the process. The first run_guarded call installs one handler for four fault signals,
 * process-wide, through std::call_once, and keeps the handlers they replace. Each call points a
 * thread-local jump buffer at its own frame before it runs the body. The handler jumps back there
 * with the fault's code when the buffer is set. When it is not set, the handler passes the fault
 * on to the handler it replaced, or else restores the default action.
 */
#include "platform/win32/win32_fault_guard.h"

#include <csetjmp>
#include <csignal>
#include <mutex>

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

struct sigaction g_previous[sizeof(kSignals) / sizeof(kSignals[0])];
std::once_flag g_installed;

thread_local sigjmp_buf* t_jump = nullptr;
// Written by the handler and read after the jump back, so it must live outside the jumping frame;
// volatile keeps that store from being dropped.
thread_local volatile DWORD t_code = 0;

DWORD code_of(int signal, const siginfo_t* info) {
  switch (signal) {
    case SIGILL:
      return info && info->si_code == ILL_PRVOPC ? EXCEPTION_PRIV_INSTRUCTION : EXCEPTION_ILLEGAL_INSTRUCTION;
    case SIGFPE:
      return info && info->si_code == FPE_INTDIV ? EXCEPTION_INT_DIVIDE_BY_ZERO : EXCEPTION_FLT_INVALID_OPERATION;
    case SIGBUS:
      return EXCEPTION_IN_PAGE_ERROR;
    default:
      return EXCEPTION_ACCESS_VIOLATION;
  }
}

void on_fault(int signal, siginfo_t* info, void* ucontext) {
  if (sigjmp_buf* jump = t_jump) {
    t_code = code_of(signal, info);
    siglongjmp(*jump, 1);
  }
  // Not inside a guarded call: whoever handled it before us, or the default action
  // when the faulting instruction runs again.
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    if (kSignals[i] != signal) continue;
    const struct sigaction& old = g_previous[i];
    if (old.sa_flags & SA_SIGINFO) {
      if (old.sa_sigaction) {
        old.sa_sigaction(signal, info, ucontext);
        return;
      }
    } else if (old.sa_handler != SIG_DFL && old.sa_handler != SIG_IGN) {
      old.sa_handler(signal);
      return;
    }
    struct sigaction plain{};
    plain.sa_handler = SIG_DFL;
    sigemptyset(&plain.sa_mask);
    sigaction(signal, &plain, nullptr);
    return;
  }
}

void install() {
  for (size_t i = 0; i < sizeof(kSignals) / sizeof(kSignals[0]); ++i) {
    struct sigaction action{};
    action.sa_sigaction = on_fault;
    // SA_ONSTACK runs the handler on the thread's alternate signal stack when one is set with
    // sigaltstack, which a fault from an exhausted stack needs.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(kSignals[i], &action, &g_previous[i]);
  }
}

}  // namespace

DWORD run_guarded(void (*body)(void*), void* context) {
  std::call_once(g_installed, install);
  sigjmp_buf jump;
  // Saved so that nested guarded calls hand the jump target back to the enclosing call, whether
  // the body returns or faults.
  sigjmp_buf* const outer = t_jump;
  // Passing 1 makes the jump restore the signal mask, so the signal that is blocked while the
  // handler runs is unblocked again for later faults.
  if (sigsetjmp(jump, 1) != 0) {
    t_jump = outer;
    return t_code;
  }
  t_jump = &jump;
  body(context);
  t_jump = outer;
  return 0;
}
