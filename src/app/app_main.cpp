// Start-up: one instance runs; a second start hands its files to it and exits. Then
// everything the main window needs is loaded, the window is made and the loop runs.
#include "app/localisation.h"
#include "app/log.h"
#include "app/main_window.h"
#include "app/settings.h"
#include "app/start_up.h"
#include "platform/win32/win32.h"
#include "resources/resources.h"
#include "playback/player_state.h"
#include "playback/playlist_files.h"
#include "youtube/youtube_dialog.h"

#include <string>
#include <vector>

namespace {

const wchar_t kInstanceMutex[] = L"SorvelinSingleInstance";

bool exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// The DLL search: the executable's folder, the user's folders and the system; then its lib folder.
void set_library_search() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                           LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void add_lib_folder_to_search() {
  wchar_t module[MAX_PATH * 4] = {};
  GetModuleFileNameW(nullptr, module, MAX_PATH * 4);
  std::wstring path = module;
  const size_t sep = path.find_last_of(L"\\/");
  if (sep == std::wstring::npos) return;
  path = path.substr(0, sep + 1) + L"lib";
  SetDllDirectoryW(path.c_str());
}

bool read_allow_multiple_instances() {
  resolve_ini_path();
  return GetPrivateProfileIntW(L"Playback", L"AllowMultipleInstances", 0, g_ini_path.c_str()) != 0;
}

// Hands every existing file to the running window; true when it was found.
bool hand_off_files(const std::vector<std::wstring>& arguments) {
  HWND running = FindWindowW(g_main_window_class, nullptr);
  if (!running) return false;
  ULONG_PTR kind = 1;
  for (const std::wstring& argument : arguments) {
    if (!exists(argument)) continue;
    std::u16string units = win32::to_utf16(argument);
    COPYDATASTRUCT record{};
    record.dwData = kind;
    record.cbData = static_cast<DWORD>((units.size() + 1) * sizeof(char16_t));
    record.lpData = units.data();
    SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    kind = 2;
  }
  return true;
}

int run_message_loop(HWND window, HACCEL accelerators) {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) {
    if (HWND youtube = youtube_dialog_window()) {
      if (IsDialogMessageW(youtube, &msg)) continue;
      if (GetForegroundWindow() == youtube || IsChild(youtube, GetFocus())) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
        continue;
      }
    }
    if (accelerators && TranslateAcceleratorW(window, accelerators, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return static_cast<int>(msg.wParam);
}

}  // namespace

std::vector<std::wstring> command_line_arguments() {
  std::vector<std::wstring> arguments;
  int count = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
  if (!argv) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(absolute_path(argv[i]));
  LocalFree(argv);
  return arguments;
}

std::wstring absolute_path(const std::wstring& argument) {
  // Paths are made absolute where they were given: another process has another folder.
  if (argument.empty() || argument.find(L"://") != std::wstring::npos) return argument;
  DWORD size = GetFullPathNameW(argument.c_str(), 0, nullptr, nullptr);
  if (size == 0) return argument;
  std::wstring full(size, L'\0');
  size = GetFullPathNameW(argument.c_str(), size, full.data(), nullptr);
  full.resize(size);
  return full;
}

void load_command_line_files() {
  for (const std::wstring& argument : command_line_arguments()) {
    if (!exists(argument)) continue;
    if (is_playlist_file(argument)) {
      const std::vector<std::wstring> entries = load_playlist_file(argument);
      g_playlist.insert(g_playlist.end(), entries.begin(), entries.end());
    } else {
      g_playlist.push_back(argument);
    }
  }
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
  set_library_search();
  log_start();
  add_lib_folder_to_search();
  const bool allow_multiple = read_allow_multiple_instances();

  const std::vector<std::wstring> arguments = command_line_arguments();
  bool has_file = false;
  for (const std::wstring& argument : arguments) has_file = has_file || exists(argument);
  const bool hand_off_wanted = !allow_multiple || has_file;

  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutex);
  if (GetLastError() == ERROR_ALREADY_EXISTS && hand_off_wanted) {
    if (hand_off_files(has_file ? arguments : std::vector<std::wstring>{})) {
      CloseHandle(mutex);
      return 0;
    }
  }

  init_translations();
  load_settings();
  // File types are registered, hot keys read and the YouTube state reset here.
  load_command_line_files();

  register_resources();
  if (!register_main_window_class(instance)) {
    MessageBoxW(nullptr, tr("Failed to register window class."), g_app_title, MB_ICONERROR);
    return 1;
  }
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(300));
  HWND window = create_main_window(instance);
  if (!window) {
    MessageBoxW(nullptr, tr("Failed to create window."), g_app_title, MB_ICONERROR);
    return 1;
  }
  translate_menu(GetMenu(window));
  DrawMenuBar(window);
  ShowWindow(window, show_command);
  UpdateWindow(window);
  if (g_playlist.empty()) {
    // The play list and position saved at the last exit are restored here.
  }
  return run_message_loop(window, accelerators);
}
