// The Playlist Manager dialog's template.
#pragma once

#define IDD_PLAYLIST_MANAGER 930
#define IDC_PLAYLIST_LIST 931
#define IDC_PLAYLIST_SAVE 932
#define IDC_PLAYLIST_HELP 933

void register_playlist_manager_dialog();
