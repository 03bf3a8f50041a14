#include "app/commands.h"

#include "app/jump_to_time.h"
#include "app/open_commands.h"
#include "app/preset_commands.h"
#include "app/podcasts_dialog.h"
#include "app/radio_dialog.h"
#include "audio/effect_commands.h"
#include "core/command_ids.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_dialog.h"
#include "platform/win32/win32.h"
#include "playback/audio_engine.h"
#include "playback/seek_units.h"
#include "playback/speak_info.h"
#include "playback/tag_texts.h"
#include "playback/transport.h"
#include "playback/video_commands.h"
#include "playback/video_window.h"
#include "youtube/youtube_dialog.h"

#include <string>

namespace {

void toggle_shuffle(HWND main) {
  g_shuffle = !g_shuffle;
  speak_text(tr_utf8(g_shuffle ? "Shuffle on" : "Shuffle off"), true);
  if (HMENU menu = GetMenu(main)) CheckMenuItem(menu, 215, g_shuffle ? MF_CHECKED : MF_UNCHECKED);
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
    case 1201: video_cycle_subtitles(); break;
    case 1202: load_subtitle_file(main); break;
    case 1203: video_select_subtitle(0); break;
    case 1240: video_cycle_audio(); break;
    case 1270: video_cycle_aspect(); break;
    case 1280: video_screenshot(); break;
    default: break;
  }
}

}  // namespace

void on_command(HWND main, int id, LPARAM lparam) {
  // Commands whose feature does not exist yet do nothing and say nothing.
  switch (id) {
    case 101:
      cmd_open_files();
      break;
    case 104:
      cmd_open_url();
      break;
    case 105:
      show_youtube_dialog(main);
      break;
    case 107:
      show_radio_dialog();
      break;
    case 940:
      show_podcasts_dialog();
      break;
    case 110:
      cmd_add_folder();
      break;
    case 113:
      add_current_stream_to_favorites();
      break;
    case IDM_EXIT:
    case 701:  // the tray menu's Exit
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
    case 205:
      seek_by_current_unit(-1);
      break;
    case 206:
      seek_by_current_unit(+1);
      break;
    case 220:
      cycle_seek_unit(-1);
      break;
    case 221:
      cycle_seek_unit(+1);
      break;
    case 250:
      speak_seek_unit();
      break;
    case 207:
      set_volume(g_volume.load(std::memory_order_relaxed) + g_volume_step);
      break;
    case 208:
      set_volume(g_volume.load(std::memory_order_relaxed) - g_volume_step);
      break;
    case 212:
      start_playback();
      break;
    case 213:
      pause_playback();
      break;
    case 216:
      seek_absolute(0);
      break;
    case 217:
      cmd_jump_to_time();
      break;
    case 218:
      toggle_mute();
      break;
    case 219:
      cycle_repeat_mode();
      break;
    case 109:
      MessageBoxW(main, plugin_report_text().c_str(), tr("Loaded Plugins"), MB_ICONINFORMATION);
      break;
    case 114:
      open_readme(main);
      break;
    case 215:
      toggle_shuffle(main);
      break;
    case 270: case 271: case 272: case 273: case 274:
    case 275: case 276: case 277: case 278: case 279: {
      // The Tag commands, Shift+1 to Shift+0; the captions stay in English.
      static const struct {
        const wchar_t* caption;
        std::wstring (*text)();
      } kTags[] = {{L"Title", title_text},     {L"Artist", artist_text},   {L"Album", album_text},
                   {L"Year", year_text},       {L"Track", track_text},     {L"Genre", genre_text},
                   {L"Comment", comment_text}, {L"Bitrate", bitrate_text}, {L"Duration", duration_text},
                   {L"Filename", filename_text}};
      show_text_dialog(kTags[id - 270].caption, kTags[id - 270].text());
      break;
    }
    case 230: select_adjacent_param(-1); break;
    case 231: select_adjacent_param(+1); break;
    case 232: step_current_param(+1); break;
    case 233: step_current_param(-1); break;
    case 234: reset_current_param(); break;
    case 235: set_current_param_to_min(); break;
    case 236: set_current_param_to_max(); break;
    case 238: show_preset_menu(main); break;
    case 240: case 241: case 242: case 243: toggle_stream_param(id - 240); break;
    case 244: case 245: case 246: case 247: case 248: case 249: toggle_effect_group(id - 244); break;
    case 251: toggle_effect_group(7); break;
    case 252: toggle_effect_group(6); break;
    case 209: speak_elapsed(); break;
    case 210: speak_remaining(); break;
    case 211: speak_total_time(); break;
    case 214: case 261: speak_now_playing(); break;
    case 260: speak_location(); break;
    case 262: speak_artist(); break;
    case 263: speak_album(); break;
    case 264: speak_year(); break;
    case 265: speak_track_number(); break;
    case 266: speak_genre(); break;
    case 267: speak_comment(); break;
    case 268: speak_format(); break;
    case 269: speak_duration(); break;
    case IDM_FULLSCREEN: case 1201: case 1202: case 1203: case 1240: case 1270: case 1280:
      video_command(main, id);
      break;
    default:
      on_preset_command(id);
      break;
  }
}
