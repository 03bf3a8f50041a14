// The main window: what it builds when created and takes down when destroyed, the
// files handed over by other instances, timers, sizing, video keys and hot keys.
#include "app/main_window.h"

#include "app/commands.h"
#include "app/file_types.h"
#include "app/hotkeys.h"
#include "app/media_remote.h"
#include "app/open_commands.h"
#include "app/playback_state.h"
#include "app/playlist_fill.h"
#include "app/recent_menu.h"
#include "app/scheduler.h"
#include "app/status_bar.h"
#include "app/status_ticks.h"
#include "app/tray.h"
#include "app/unsaved_settings_note.h"
#include "app/window_title.h"
#include "audio/effect_params.h"
#include "audio/effect_settings.h"
#include "core/app_messages.h"
#include "core/close_deadline.h"
#include "ids/command_ids.h"
#include "core/display_refresh.h"
#include "core/file_errors.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "data/database.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_process.h"
#include "playback/audio_engine.h"
#include "playback/play_entry.h"
#include "playback/playlist_files.h"
#include "playback/recording.h"
#include "playback/stream_titles.h"
#include "playback/video_engine.h"
#include "playback/video_state.h"
#include "podcasts/download_manager.h"
#include "ids/resource_ids.h"
#include "updater/release_check.h"
#include "updater/update_apply.h"
#include "updater/update_prompt.h"
#include "updater/update_not_applied.h"
#include "updater/update_shutdown.h"
#include "youtube/youtube_play.h"
#include "youtube/ytdlp_update.h"

#include <memory>
#include <string>
#include <vector>

uint32_t g_window_created_tick = 0;
std::vector<std::wstring> g_pending_files;

namespace {

// WM_CREATE ran to its end: only then does the destruction save anything.
bool g_creation_completed = false;
// A close asked for from outside before the window was complete; done once it is.
bool g_close_requested = false;
bool g_window_ended = false;
// The close came from a signal: nobody may be there to answer a box.
bool g_closing_from_outside = false;
// Every wait of the close ends this long after its start: the rest of the 2 s a way out
// has is kept for the save, the rest of the close and the exit. Each wait below gets
// what is left of it, its own limit at most.
constexpr unsigned kCloseWaitsMs = 1300;
// What the yt-dlp updater's thread gets to see its stop and end: a transfer or a run of
// yt-dlp ends within a tenth of a second of it.
constexpr DWORD kYtdlpUpdateEndMs = 500;
// What the updater's threads get at the close to see their stop and end.
constexpr DWORD kUpdateThreadsEndMs = 1000;
// What the file types' worker gets: its files take a moment, its desktop tool is ended at once.
constexpr DWORD kFileTypesEndMs = 500;
// What the audio engine's mixer and output device get to stop and close.
constexpr DWORD kAudioEndMs = 500;
// What the video player gets to end: its event thread, then its core.
constexpr DWORD kVideoEndMs = 1000;
// Children left running: ended with their groups, then collected.
constexpr DWORD kLeftChildrenEndMs = 200;

LRESULT on_create(HWND window) {
  g_main_window = window;
  g_window_ended = false;
  end_close_deadline();
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(window, GWLP_HINSTANCE));
  INITCOMMONCONTROLSEX icc{sizeof(INITCOMMONCONTROLSEX), ICC_BAR_CLASSES};
  InitCommonControlsEx(&icc);
  create_status_bar(window, instance);
  set_display_refreshers(update_status_bar, update_window_title);
  g_video_host = CreateWindowExW(0, L"STATIC", nullptr, WS_CHILD | WS_CLIPSIBLINGS | SS_BLACKRECT, 0, 0, 100, 100,
                                 window, nullptr, instance, nullptr);
  if (!audio_init(window)) return -1;  // the window is refused and the program ends
  // The program runs on without it; a file that cannot be used is told once the window
  // is up, one that another process holds is opened at its next use.
  db_on_unusable_later([] { PostMessageW(g_main_window, WM_DATABASE_UNAVAILABLE, 0, 0); });
  if (!db_open() && db_open_failure() == DbOpenFailure::Unusable)
    PostMessageW(window, WM_DATABASE_UNAVAILABLE, 0, 0);
  if (unsaved_settings_noted()) PostMessageW(window, WM_SETTINGS_NOT_SAVED_BEFORE, 0, 0);
  if (update_not_applied_noted()) PostMessageW(window, WM_UPDATE_NOT_APPLIED_BEFORE, 0, 0);
  reset_effect_params();
  load_effect_settings();
  speech_queue_init();  // nothing may speak before this point
  register_hotkeys();
  if (HMENU menu = GetMenu(window)) {
    CheckMenuItem(menu, IDM_SHUFFLE, g_shuffle ? MF_CHECKED : MF_UNCHECKED);
    translate_menu(menu);
    DrawMenuBar(window);
  }
  start_media_remote(window);
  begin_status_ticks(window);
  SetTimer(window, TIMER_SCHEDULER, 60000, nullptr);
  g_window_created_tick = GetTickCount();
  if (!g_playlist.empty()) {
    int index = 0;
    if (g_load_folder && g_playlist.size() == 1) {
      const std::wstring file = g_playlist[0];
      index = list_folder_for_file(file, g_playlist);
    }
    play_index(index, true);
  }
  start_waiting_fill();  // the rest of a long play list from the command line
  update_status_bar();
  // The update checks start here.
  start_ytdlp_update(window);
  reset_update_threads();
  start_startup_update_check();
  g_creation_completed = true;
  if (g_close_requested) PostMessageW(window, WM_CLOSE, 0, 0);
  return 0;
}

void tell_database_unavailable(HWND window) {
  const std::wstring text = std::wstring(tr("The database could not be opened:")) + L"\n" + g_db_path + L"\n" +
                            db_open_failure_reason() + L"\n\n" +
                            tr("Favourites, subscriptions, bookmarks, history and schedules are unavailable. "
                               "The file is left as it is.");
  MessageBoxW(window, text.c_str(), g_app_title, MB_OK | MB_ICONWARNING);
}

// The resume position of the loaded entry, the play list and the settings: one write
// of the settings file.
bool save_everything_at_close(DWORD* error) {
  if (g_ini_path.empty()) resolve_ini_path();
  win32::begin_profile_batch(g_ini_path);
  save_left_entry_position();
  save_playback_state();
  const bool saved = save_settings(error);  // written at the batch's end
  if (win32::end_profile_batch(g_ini_path)) return saved;
  if (error) *error = GetLastError();
  return false;
}

// The last save of the run: its failure is said before the program ends, or, when a
// signal ends it and no box may hold the exit, at the next start.
void save_settings_at_close() {
  DWORD error = 0;
  if (save_everything_at_close(&error)) return;
  if (g_closing_from_outside) {
    note_unsaved_settings(g_ini_path, error);
    return;
  }
  const std::wstring text = std::wstring(tr("The settings could not be saved to:")) + L"\n" + g_ini_path + L"\n" +
                            file_error_reason(error) + L"\n\n" +
                            tr("The changes made in this session are lost; the file keeps the settings saved before.");
  MessageBoxW(nullptr, text.c_str(), g_app_title, MB_OK | MB_ICONERROR);
}

void on_destroy(HWND window) {
  begin_close_deadline(kCloseWaitsMs);  // or earlier, when the close was asked from outside
  end_status_ticks(window);
  KillTimer(window, TIMER_SCHEDULER);
  KillTimer(window, TIMER_SCHEDULED_EVENT_END);
  stop_scheduled_events();
  stop_media_remote();
  stop_ytdlp_update(close_wait_ms(kYtdlpUpdateEndMs));  // a download under way ends here, leaving nothing behind
  stop_update_threads(close_wait_ms(kUpdateThreadsEndMs));
  stop_file_types(close_wait_ms(kFileTypesEndMs));
  finish_playlist_fill();  // the whole list, whatever the time: the user's data comes first
  win32::end_left_children(close_wait_ms(kLeftChildrenEndMs));
  remove_tray_icon();
  unregister_hotkeys();
  stop_recording();
  if (g_creation_completed) {
    g_creation_completed = false;  // saved once: here, or by an exit that skips this
    save_settings_at_close();
  }
  reset_youtube_state();
  db_close();
  video_destroy(close_wait_ms(kVideoEndMs));
  log_stop();
  audio_shutdown(close_wait_ms(kAudioEndMs));
  speech_queue_shutdown(close_wait_ms(kSpeechShutdownMs));
  set_display_refreshers(nullptr, nullptr);
  g_status_bar = nullptr;  // went with the window
  g_main_window = nullptr;
  // With no window left, what the transfers still post is dropped.
  if (DownloadManager* downloads = DownloadManager::existing())
    downloads->shutdown(close_wait_ms(DownloadManager::kShutdownWaitMs));
  g_window_ended = true;
  g_close_requested = false;
  g_closing_from_outside = false;
  PostQuitMessage(0);
}

LRESULT on_copy_data(HWND window, const COPYDATASTRUCT* record) {
  if (!record || (record->dwData != 1 && record->dwData != 2) || !record->lpData || record->cbData < 2) return TRUE;
  // The path is the UTF-16 text up to its NUL, never read past cbData.
  const auto* units = static_cast<const char16_t*>(record->lpData);
  const size_t max_units = record->cbData / 2;
  size_t length = 0;
  while (length < max_units && units[length] != 0) ++length;
  const std::wstring path = win32::from_utf16(units, length);
  if (path.empty() || !PathFileExistsW(path.c_str())) return TRUE;

  const uint32_t since_creation = GetTickCount() - g_window_created_tick;
  if (!g_disable_batch_delay && since_creation < 300 && !g_playlist.empty()) {
    // A play list is read on the worker, and what comes after it waits its turn there.
    if (playlist_filling() || is_playlist_file(path)) {
      append_playlist_later({path});
      return TRUE;
    }
    append_entries_of(path, g_playlist);
    return TRUE;
  }
  // Read when the batch is taken: a long play list's rest then on the worker.
  g_pending_files.push_back(path);
  SetTimer(window, TIMER_PENDING_FILES, g_disable_batch_delay ? 0 : 300, nullptr);
  return TRUE;
}

void take_pending_files(HWND window) {
  KillTimer(window, TIMER_PENDING_FILES);
  if (g_pending_files.empty()) return;
  std::vector<std::wstring> paths = std::move(g_pending_files);
  g_pending_files.clear();
  FirstEntries first = first_entries_of(paths);
  std::vector<std::wstring> entries;
  int index = 0;
  if (first.complete && g_load_folder && first.entries.size() == 1)
    index = list_folder_for_file(first.entries[0], entries);
  else
    entries = first.entries;
  replace_playlist_and_play(std::move(entries), index);
  if (!first.complete) fill_playlist_later(std::move(paths), std::move(first.entries));
  if (g_bring_to_front) {
    if (!IsWindowVisible(window)) {
      restore_window(window);
    } else {
      SetForegroundWindow(window);
      if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
    }
  }
}

void hide_pointer_if_inside(HWND window) {
  KillTimer(window, TIMER_HIDE_POINTER);
  if (!g_fullscreen) return;
  POINT p;
  RECT r;
  if (GetCursorPos(&p) && GetWindowRect(window, &r) && PtInRect(&r, p)) {
    while (ShowCursor(FALSE) >= 0) {
    }
  }
}

void on_size(HWND window, WPARAM kind) {
  if (g_status_bar) SendMessageW(g_status_bar, WM_SIZE, 0, 0);
  if (kind == SIZE_MINIMIZED) {
    if (g_minimize_to_tray) hide_to_tray(window);
    return;
  }
  if (!g_video_host) return;
  RECT client;
  GetClientRect(window, &client);
  int bar_height = 0;
  // The bar's own visibility: while the window itself is still hidden (a video opened
  // from the command line) the bar is not visible on screen, yet it will be.
  if (g_status_bar && (GetWindowLongW(g_status_bar, GWL_STYLE) & WS_VISIBLE)) {
    RECT bar;
    GetWindowRect(g_status_bar, &bar);
    bar_height = bar.bottom - bar.top;
  }
  MoveWindow(g_video_host, 0, 0, client.right, std::max<LONG>(0, client.bottom - bar_height), TRUE);
}

void show_video_menu(HWND window) {
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, IDM_FULLSCREEN, L"Fullscreen\tF11");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_CYCLE_SUBTITLES, L"Cycle Subtitles");
  AppendMenuW(menu, MF_STRING, IDM_LOAD_SUBTITLE_FILE, L"Load Subtitle File...");
  AppendMenuW(menu, MF_STRING, IDM_CYCLE_AUDIO_TRACK, L"Cycle Audio Track");
  AppendMenuW(menu, MF_STRING, IDM_CYCLE_ASPECT_RATIO, L"Cycle Aspect Ratio");
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_SCREENSHOT, L"Take Screenshot");
  POINT p;
  GetCursorPos(&p);
  TrackPopupMenu(menu, 0, p.x, p.y, 0, window, nullptr);
  DestroyMenu(menu);
}

void on_hotkey(HWND window, WPARAM id) {
  // The media keys and the user's bindings; an id no binding has posts nothing.
  if (const int command = hotkey_command(id)) PostMessageW(window, WM_COMMAND, static_cast<WPARAM>(command), 0);
}

}  // namespace

bool register_main_window_class(HINSTANCE instance) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = main_wnd_proc;
  wc.hInstance = instance;
  wc.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(IDI_APP_ICON));
  wc.hIconSm = wc.hIcon;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszMenuName = MAKEINTRESOURCEW(IDR_MAIN_MENU);
  wc.lpszClassName = g_main_window_class;
  return RegisterClassExW(&wc) != 0;
}

bool request_main_window_close() {
  g_closing_from_outside = true;
  HWND window = g_main_window;
  if (window && g_creation_completed) {
    begin_close_deadline(kCloseWaitsMs);  // the close starts now, whatever the window is doing
    return PostMessageW(window, WM_CLOSE, 0, 0) != FALSE;
  }
  if (g_window_ended) return false;
  if (g_close_requested) return true;
  // Not complete yet: a modal loop of the start-up (an error box) ends now, and the
  // window closes as soon as its creation is done.
  g_close_requested = true;
  PostQuitMessage(0);
  return true;
}

void save_settings_of_open_window() {
  if (!g_creation_completed) return;
  g_creation_completed = false;
  DWORD error = 0;
  if (!save_everything_at_close(&error)) note_unsaved_settings(g_ini_path, error);
}

HWND create_main_window(HINSTANCE instance) {
  return CreateWindowExW(0, g_main_window_class, g_app_title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 500,
                         150, nullptr, nullptr, instance, nullptr);
}

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (window == g_main_window && (message != WM_TIMER || wparam != TIMER_STATUS_BAR)) keep_status_ticking(window);
  switch (message) {
    case WM_CREATE:
      return on_create(window);
    case WM_DESTROY:
      on_destroy(window);
      return 0;
    case WM_DATABASE_UNAVAILABLE:
      tell_database_unavailable(window);
      return 0;
    case WM_SETTINGS_NOT_SAVED_BEFORE:
      tell_unsaved_settings(window);
      return 0;
    case WM_UPDATE_NOT_APPLIED_BEFORE:
      tell_update_not_applied(window);
      return 0;
    case WM_SPEECH_QUEUED:
      speech_queue_flush();
      return 0;
    case WM_STREAM_META_CHANGED:
      on_stream_title_changed();
      update_window_title();
      return 0;
    case WM_RECORDED_STREAM_GONE:
      end_recording_with_its_stream(static_cast<unsigned>(wparam));
      return 0;
    case WM_RECORDING_WRITE_FAILED:
      end_recording_after_write_failure(static_cast<unsigned>(wparam), static_cast<unsigned long>(lparam));
      return 0;
    case WM_VIDEO_FILE_LOADED:
      update_window_title();
      return 0;
    case WM_YTDLP_UPDATED:
      on_ytdlp_updated();
      return 0;
    case WM_YTDLP_REFUSED:
      on_ytdlp_refused();
      return 0;
    case WM_TRAY_NOTIFY:
      on_tray_notify(window, lparam);
      return 0;
    case WM_DOWNLOAD_FINISHED:
      DownloadManager::instance().on_download_finished(static_cast<int32_t>(wparam), lparam != 0);
      return 0;
    case WM_UPDATE_CHECK_RESULT:
      // A null record means nothing; the receiver owns and frees a record.
      if (lparam) {
        const std::unique_ptr<UpdateCheckRecord> record(reinterpret_cast<UpdateCheckRecord*>(lparam));
        on_update_check_result(window, *record);
      }
      return 0;
    case WM_APPLY_UPDATE:
      apply_downloaded_update(wparam);
      return 0;
    case WM_UPDATE_DOWNLOAD_FAILED_BOX:
      show_update_download_failure(window);
      return 0;
    case WM_PLAYLIST_FILLED:
      on_playlist_filled();
      return 0;
    case WM_COPYDATA:
      return on_copy_data(window, reinterpret_cast<const COPYDATASTRUCT*>(lparam));
    case WM_TIMER:
      switch (wparam) {
        case TIMER_STATUS_BAR:
          on_status_tick(window);
          return 0;
        case TIMER_PENDING_FILES:
          take_pending_files(window);
          return 0;
        case TIMER_SCHEDULER:
          scheduler_tick();
          return 0;
        case TIMER_SCHEDULED_NEXT:
          run_next_scheduled_event();
          return 0;
        case TIMER_SCHEDULED_EVENT_END:
          KillTimer(window, TIMER_SCHEDULED_EVENT_END);
          end_scheduled_event();
          return 0;
        case TIMER_HIDE_POINTER:
          hide_pointer_if_inside(window);
          return 0;
        default:
          return 0;
      }
    case WM_SIZE:
      on_size(window, wparam);
      return 0;
    case WM_KEYDOWN:
      if ((wparam == VK_F11 && g_video_shown) || (wparam == VK_ESCAPE && g_fullscreen)) {
        PostMessageW(window, WM_COMMAND, IDM_FULLSCREEN, 0);
        return 0;
      }
      break;
    case WM_LBUTTONDBLCLK:
      if (g_video_shown) {
        PostMessageW(window, WM_COMMAND, IDM_FULLSCREEN, 0);
        return 0;
      }
      break;
    case WM_RBUTTONUP:
      if (g_video_shown) {
        show_video_menu(window);
        return 0;
      }
      break;
    case WM_MOUSEMOVE:
      if (g_fullscreen) {
        while (ShowCursor(TRUE) < 0) {
        }
        SetTimer(window, TIMER_HIDE_POINTER, 3000, nullptr);
      }
      break;
    case WM_INITMENUPOPUP:
      if (HIWORD(lparam) == 0)
        if (HMENU menu = GetMenu(window)) rebuild_recent_menu(menu);
      break;
    case WM_HOTKEY:
      on_hotkey(window, wparam);
      return 0;
    case WM_COMMAND:
      on_command(window, LOWORD(wparam), lparam);
      update_media_remote();
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window, message, wparam, lparam);
}
