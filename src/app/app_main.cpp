// Start-up and the message loop of the program.
#include "platform/win32/win32_window.h"

#include "app/main_window.h"

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
  if (!register_main_window_class(instance)) return 1;
  HWND window = create_main_window(instance);
  if (!window) return 1;
  ShowWindow(window, show_command);
  UpdateWindow(window);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}
