// Guarded calls into outside code: a processor fault (bad memory access, illegal
// instruction, arithmetic fault) inside the call ends the call instead of the process,
// and comes back as the exception code Windows gives that fault.
#pragma once

#include "platform/win32/win32_types.h"

#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u

// 0 when body returned, else the fault's code. What the body had under way is
// abandoned where it stood: locks it held stay held, memory it had taken stays taken.
DWORD run_guarded(void (*body)(void*), void* context);
