// Kernel objects behind HANDLE: threads, mutexes, events. Layer-private.
#pragma once

#include "platform/win32/win32_types.h"

namespace win32 {

struct KernelObject {
  virtual ~KernelObject() = default;
  // WaitForSingleObject: WAIT_OBJECT_0 when signalled within `ms`, else WAIT_TIMEOUT.
  virtual DWORD wait(DWORD ms);
};

// The handle owns the object until CloseHandle.
HANDLE make_handle(KernelObject* object);
KernelObject* object_from_handle(HANDLE handle);

}  // namespace win32
