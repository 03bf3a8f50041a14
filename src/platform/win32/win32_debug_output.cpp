// OutputDebugString: a file named by the environment stands in for the debugger.
#include "platform/win32/win32_console.h"
#include "platform/win32/win32_system.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

void OutputDebugStringA(LPCSTR text) {
  const char* path = std::getenv("SORVELIN_DEBUG_OUTPUT");
  if (!text || !path || !*path) return;
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (FILE* file = std::fopen(path, "ae")) {
    std::fputs(text, file);
    std::fclose(file);
  }
}

void OutputDebugStringW(LPCWSTR text) {
  if (!text) return;
  OutputDebugStringA(win32::wstring_to_utf8(text).c_str());
}
