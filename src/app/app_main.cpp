// Start-up: one instance runs; a second start hands its files to it and exits. Then
// everything the main window needs is loaded, the window is made and the loop runs.
#include "app/file_types.h"
#include "app/hotkeys.h"
#include "app/main_window.h"
#include "app/open_commands.h"
#include "app/playback_state.h"
#include "app/playlist_fill.h"
#include "app/outside_close.h"
#include "app/start_up.h"
#include "core/close_deadline.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/settings_ini.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"
#include "ids/resource_ids.h"
#include "resources/resources.h"
#include "app/youtube_dialog.h"
#include "youtube/youtube_play.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

const wchar_t kInstanceMutex[] = L"SorvelinSingleInstance";
// The file types' worker ends its files (a moment); its desktop tool is ended at once.
constexpr unsigned kFileTypesEndMs = 500;

// The DLL search: the executable's folder, the user's folders and the system; then its lib folder.
void set_library_search() {
  SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                           LOAD_LIBRARY_SEARCH_SYSTEM32);
}

void add_lib_folder_to_search() {
  const std::wstring folder = executable_folder();
  if (folder.empty()) return;
  SetDllDirectoryW((folder + L"lib").c_str());
}

// Read before the rest of the settings: a second start that hands its files over
// needs nothing else.
bool read_allow_multiple_instances() {
  resolve_ini_path();
  return ini_read_bool(L"Playback", L"AllowMultipleInstances", false, g_ini_path);
}

// Hands the files to the running window; true when it was found.
bool hand_off_files(const std::vector<std::wstring>& files) {
  HWND running = FindWindowW(g_main_window_class, nullptr);
  if (!running) return false;
  ULONG_PTR kind = 1;
  for (const std::wstring& file : files) {
    std::u16string units = win32::to_utf16(file);
    COPYDATASTRUCT record{};
    record.dwData = kind;
    record.cbData = static_cast<DWORD>((units.size() + 1) * sizeof(char16_t));
    record.lpData = units.data();
    SendMessageW(running, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&record));
    kind = 2;
  }
  return true;
}

// An argument that is not taken is named on stderr, never dropped without a word.
std::vector<std::wstring> existing_files(const std::vector<std::wstring>& arguments) {
  std::vector<std::wstring> files;
  for (const std::wstring& argument : arguments) {
    if (PathFileExistsW(argument.c_str())) {
      files.push_back(argument);
      continue;
    }
    const std::string line = wide_to_utf8(std::wstring(tr("Not opened, no such file or folder:")) + L" " +
                                          win32::display_text(argument)) + "\n";
    std::fputs(line.c_str(), stderr);
  }
  return files;
}

int run_message_loop(HWND window, HACCEL accelerators) {
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0)) dispatch_loop_message(msg, window, accelerators);
  return static_cast<int>(msg.wParam);
}

}  // namespace

void dispatch_loop_message(MSG& msg, HWND window, HACCEL accelerators) {
  if (HWND youtube = youtube_dialog_window()) {
    if (IsDialogMessageW(youtube, &msg)) return;
    if (GetForegroundWindow() == youtube || IsChild(youtube, GetFocus())) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
      return;
    }
  }
  if (accelerators && TranslateAcceleratorW(window, accelerators, &msg)) return;
  TranslateMessage(&msg);
  DispatchMessageW(&msg);
}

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

void load_command_line_files(const std::vector<std::wstring>& files) {
  // A long play list's rest is read once the window is up and its first entry plays.
  FirstEntries first = first_entries_of(files);
  if (!first.complete) fill_playlist_when_window_is_up(files, first.entries);
  g_playlist.insert(g_playlist.end(), std::make_move_iterator(first.entries.begin()),
                    std::make_move_iterator(first.entries.end()));
}

int wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int show_command) {
  set_library_search();
  log_start();
  add_lib_folder_to_search();
  const bool allow_multiple = read_allow_multiple_instances();

  const std::vector<std::wstring> files = existing_files(command_line_arguments());
  const bool hand_off_wanted = !allow_multiple || !files.empty();

  HANDLE mutex = CreateMutexW(nullptr, TRUE, kInstanceMutex);
  if (GetLastError() == ERROR_ALREADY_EXISTS && hand_off_wanted) {
    if (hand_off_files(files)) {
      CloseHandle(mutex);
      return 0;
    }
  }

  install_outside_close();
  init_translations();
  load_resolved_settings();  // the path was resolved for AllowMultipleInstances
  load_hotkeys();
  reset_youtube_state();
  load_command_line_files(files);

  register_resources();
  if (!register_main_window_class(instance)) {
    stop_file_types(kFileTypesEndMs);
    MessageBoxW(nullptr, tr("Failed to register window class."), g_app_title, MB_ICONERROR);
    return 1;
  }
  HACCEL accelerators = LoadAcceleratorsW(instance, MAKEINTRESOURCEW(IDR_MAIN_ACCELERATORS));
  HWND window = create_main_window(instance);
  if (!window) {
    stop_file_types(kFileTypesEndMs);
    MessageBoxW(nullptr, tr("Failed to create window."), g_app_title, MB_ICONERROR);
    return 1;
  }
  // The menu was translated as the window was created.
  ShowWindow(window, show_command);
  UpdateWindow(window);
  if (g_playlist.empty()) load_playback_state();
  // Behind the window and its first sound: the desktop's files are no hurry.
  if (g_register_file_types) register_file_types_later(true);
  const int code = run_message_loop(window, accelerators);
  // The window's end stopped it already, within the close's time; any other way out too.
  stop_file_types(close_wait_ms(kFileTypesEndMs));
  return code;
}
