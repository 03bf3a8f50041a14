// The program's menus, accelerator tables and dialog templates, as C++ data.
#include "resources/resources.h"
#include "resources/dialog_bookmarks.h"
#include "resources/dialog_assign_hotkey.h"
#include "resources/dialog_jump_to_time.h"
#include "resources/dialog_open_url.h"
#include "resources/dialog_options.h"
#include "resources/dialog_playlist_manager.h"
#include "resources/dialog_podcasts.h"
#include "resources/dialog_radio.h"
#include "resources/dialog_save_preset.h"
#include "resources/dialog_song_history.h"
#include "resources/dialog_scheduler.h"
#include "resources/dialog_text_viewer.h"
#include "resources/dialog_update_progress.h"
#include "resources/dialog_youtube.h"

// Each call is defined next to its own template or table, and the functions are independent of one
// another. A new dialog needs its header included above and its register call added here.
void register_resources() {
  register_main_menu();
  register_main_accelerators();
  register_bookmarks_dialog();
  register_assign_hotkey_dialog();
  register_jump_to_time_dialog();
  register_open_url_dialog();
  register_options_dialog();
  register_playlist_manager_dialog();
  register_podcast_dialogs();
  register_radio_dialogs();
  register_save_preset_dialog();
  register_song_history_dialog();
  register_scheduler_dialogs();
  register_text_viewer_dialog();
  register_update_progress_dialog();
  register_youtube_dialog();
}
