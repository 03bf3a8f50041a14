#include "app/commands.h"

#include "app/bookmarks.h"
#include "app/jump_to_time.h"
#include "app/open_commands.h"
#include "app/options_dialog.h"
#include "app/preset_commands.h"
#include "app/playlist_manager.h"
#include "app/podcasts_dialog.h"
#include "app/radio_dialog.h"
#include "app/recent_menu.h"
#include "app/song_history.h"
#include "app/tray.h"
#include "app/scheduler.h"
#include "audio/effect_commands.h"
#include "audio/effect_params.h"
#include "ids/command_ids.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_dialog.h"
#include "platform/win32/win32.h"
#include "playback/audio_engine.h"
#include "playback/output_devices.h"
#include "playback/recording.h"
#include "playback/seek_units.h"
#include "playback/speak_info.h"
#include "playback/tag_texts.h"
#include "playback/transport.h"
#include "playback/video_commands.h"
#include "playback/video_window.h"
#include "app/youtube_dialog.h"
#include "youtube/ytdlp_self_test.h"
#include "updater/release_check.h"

#include <string>

namespace {

void toggle_shuffle(HWND main) {
  g_shuffle = !g_shuffle;
  speak_text(tr_utf8(g_shuffle ? "Shuffle on" : "Shuffle off"), true);
  if (HMENU menu = GetMenu(main)) CheckMenuItem(menu, IDM_SHUFFLE, g_shuffle ? MF_CHECKED : MF_UNCHECKED);
  save_settings();
}

void open_readme(HWND main) {
  const std::wstring folder = executable_folder();
  if (folder.empty()) return;
  const std::wstring path = folder + L"docs/readme.txt";
  const INT_PTR result = reinterpret_cast<INT_PTR>(ShellExecuteW(main, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32)
    MessageBoxW(main, tr("Could not open readme.txt. Make sure the docs folder is present alongside Sorvelin.exe."),
                tr("Readme"), MB_ICONWARNING);
}

// The subtitle file for the playing video, chosen in the open dialog.
void load_subtitle_file(HWND main) {
  std::wstring file(4096, L'\0');  // no shorter than any path of this system
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = main;
  ofn.lpstrFilter = L"Subtitle Files\0*.srt;*.ass;*.ssa;*.sub;*.vtt\0All Files\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (GetOpenFileNameW(&ofn)) video_add_subtitle(file.c_str());
}

// The Video menu: full screen needs a shown video, the rest a video playing.
void video_command(HWND main, int id) {
  if (id == IDM_FULLSCREEN) {
    if (g_video_shown) toggle_fullscreen(main);
    return;
  }
  if (g_engine_mode != ENGINE_VIDEO) return;
  switch (id) {
    case IDM_CYCLE_SUBTITLES: video_cycle_subtitles(); break;
    case IDM_LOAD_SUBTITLE_FILE: load_subtitle_file(main); break;
    case IDM_SUBTITLES_OFF: video_select_subtitle(0); break;
    case IDM_CYCLE_AUDIO_TRACK: video_cycle_audio(); break;
    case IDM_CYCLE_ASPECT_RATIO: video_cycle_aspect(); break;
    case IDM_SCREENSHOT: video_screenshot(); break;
    default: break;
  }
}

}  // namespace

void on_command(HWND main, int id, LPARAM lparam) {
  // Commands whose feature does not exist yet do nothing and say nothing.
  switch (id) {
    case IDM_OPEN_FILES:
      cmd_open_files();
      break;
    case IDM_OPEN_URL:
      cmd_open_url();
      break;
    case IDM_OPTIONS:
      cmd_options();
      break;
    case IDM_YOUTUBE:
      show_youtube_dialog(main);
      break;
    case IDM_RADIO:
      show_radio_dialog();
      break;
    case IDM_PODCASTS:
      show_podcasts_dialog();
      break;
    case IDM_SCHEDULE:
      show_scheduler_dialog();
      break;
    case IDM_PLAYLIST:
      cmd_playlist_manager();
      break;
    case IDM_ADD_FOLDER:
      cmd_add_folder();
      break;
    case IDM_ADD_TO_FAVORITES:
      add_current_stream_to_favorites();
      break;
    case IDM_ADD_BOOKMARK:
      add_bookmark();
      break;
    case IDM_BOOKMARKS:
      show_bookmarks_dialog();
      break;
    case IDM_SONG_HISTORY:
      show_song_history_dialog();
      break;
    case IDM_HIDE_TO_TRAY:
      hide_to_tray(main);
      break;
    case IDM_TRAY_RESTORE:
      restore_window(main);
      break;
    case IDM_TOGGLE_WINDOW:
      toggle_window(main);
      break;
    case IDM_EXIT:
    case IDM_TRAY_EXIT:
      DestroyWindow(main);
      break;
    case IDM_PLAY_PAUSE:
      toggle_play_pause();
      break;
    case IDM_STOP:
      stop_playback();
      break;
    case IDM_PREVIOUS:
      play_previous();
      break;
    case IDM_NEXT:
      play_next(lparam == 0);
      break;
    case IDM_SEEK_BACKWARD:
      seek_by_current_unit(-1);
      break;
    case IDM_SEEK_FORWARD:
      seek_by_current_unit(+1);
      break;
    case IDM_SEEK_UNIT_PREVIOUS:
      cycle_seek_unit(-1);
      break;
    case IDM_SEEK_UNIT_NEXT:
      cycle_seek_unit(+1);
      break;
    case IDM_SPEAK_SEEK_UNIT:
      speak_seek_unit();
      break;
    case IDM_VOLUME_UP:
      set_volume(g_volume.load(std::memory_order_relaxed) + g_volume_step);
      break;
    case IDM_VOLUME_DOWN:
      set_volume(g_volume.load(std::memory_order_relaxed) - g_volume_step);
      break;
    case IDM_PLAY:
      start_playback();
      break;
    case IDM_PAUSE:
      pause_playback();
      break;
    case IDM_BEGINNING:
      seek_absolute(0);
      break;
    case IDM_JUMP_TO_TIME:
      cmd_jump_to_time();
      break;
    case IDM_MUTE:
      toggle_mute();
      break;
    case IDM_REPEAT:
      cycle_repeat_mode();
      break;
    case IDM_LOADED_PLUGINS:
      MessageBoxW(main, plugin_report_text().c_str(), tr("Loaded Plugins"), MB_ICONINFORMATION);
      break;
    case IDM_README:
      open_readme(main);
      break;
    case IDM_TEST_YOUTUBE:
      test_youtube_playback();
      break;
    case IDM_CHECK_FOR_UPDATES:
      start_update_check(main, false);
      break;
    case IDM_SHUFFLE:
      toggle_shuffle(main);
      break;
    case IDM_SHOW_TITLE: case IDM_SHOW_ARTIST: case IDM_SHOW_ALBUM: case IDM_SHOW_YEAR:
    case IDM_SHOW_TRACK: case IDM_SHOW_GENRE: case IDM_SHOW_COMMENT: case IDM_SHOW_BITRATE:
    case IDM_SHOW_DURATION: case IDM_SHOW_FILENAME: {
      // The Tag commands, Shift+1 to Shift+0.
      static const struct {
        const char* caption;
        std::wstring (*text)();
      } kTags[] = {{"Title", title_text},     {"Artist", artist_text},   {"Album", album_text},
                   {"Year", year_text},       {"Track", track_text},     {"Genre", genre_text},
                   {"Comment", comment_text}, {"Bitrate", bitrate_text}, {"Duration", duration_text},
                   {"Filename", filename_text}};
      show_text_dialog(tr(kTags[id - IDM_SHOW_TITLE].caption), kTags[id - IDM_SHOW_TITLE].text());
      break;
    }
    case IDM_PARAM_PREVIOUS: select_adjacent_param(-1); break;
    case IDM_PARAM_NEXT: select_adjacent_param(+1); break;
    case IDM_PARAM_UP: step_current_param(+1); break;
    case IDM_PARAM_DOWN: step_current_param(-1); break;
    case IDM_PARAM_RESET: reset_current_param(); break;
    case IDM_PARAM_MIN: set_current_param_to_min(); break;
    case IDM_PARAM_MAX: set_current_param_to_max(); break;
    case IDM_PRESET_MENU: show_preset_menu(main); break;
    case IDM_RECORD: toggle_recording(); break;
    case IDM_DEVICE_MENU: show_device_menu(main); break;
    case IDM_TOGGLE_VOLUME_PARAM: case IDM_TOGGLE_PITCH_PARAM: case IDM_TOGGLE_TEMPO_PARAM: case IDM_TOGGLE_RATE_PARAM:
      toggle_stream_param(id - IDM_TOGGLE_VOLUME_PARAM);
      break;
    case IDM_TOGGLE_REVERB: case IDM_TOGGLE_ECHO: case IDM_TOGGLE_EQ: case IDM_TOGGLE_COMPRESSOR:
    case IDM_TOGGLE_STEREO_WIDTH: case IDM_TOGGLE_CENTER_CANCEL:
      toggle_effect_group(GROUP_REVERB + (id - IDM_TOGGLE_REVERB));
      break;
    case IDM_TOGGLE_SPATIAL: toggle_effect_group(GROUP_SPATIAL); break;
    case IDM_TOGGLE_CONVOLUTION: toggle_effect_group(GROUP_CONVOLUTION); break;
    case IDM_SPEAK_ELAPSED: speak_elapsed(); break;
    case IDM_SPEAK_REMAINING: speak_remaining(); break;
    case IDM_SPEAK_TOTAL: speak_total_time(); break;
    case IDM_HOTKEY_NOW_PLAYING: case IDM_SPEAK_NOW_PLAYING: speak_now_playing(); break;
    case IDM_SPEAK_LOCATION: speak_location(); break;
    case IDM_SPEAK_ARTIST: speak_artist(); break;
    case IDM_SPEAK_ALBUM: speak_album(); break;
    case IDM_SPEAK_YEAR: speak_year(); break;
    case IDM_SPEAK_TRACK_NUMBER: speak_track_number(); break;
    case IDM_SPEAK_GENRE: speak_genre(); break;
    case IDM_SPEAK_COMMENT: speak_comment(); break;
    case IDM_SPEAK_FORMAT: speak_format(); break;
    case IDM_SPEAK_DURATION: speak_duration(); break;
    case IDM_FULLSCREEN: case IDM_CYCLE_SUBTITLES: case IDM_LOAD_SUBTITLE_FILE: case IDM_SUBTITLES_OFF:
    case IDM_CYCLE_AUDIO_TRACK: case IDM_CYCLE_ASPECT_RATIO: case IDM_SCREENSHOT:
      video_command(main, id);
      break;
    default:
      if (id >= IDM_RECENT_FILE_FIRST && id <= IDM_RECENT_FILE_LAST)
        open_recent_file(id - IDM_RECENT_FILE_FIRST);
      else if (id >= IDM_DEVICE_FIRST && id <= IDM_DEVICE_LAST)
        select_audio_device(id - IDM_DEVICE_FIRST);
      else
        on_preset_command(id);
      break;
  }
}
