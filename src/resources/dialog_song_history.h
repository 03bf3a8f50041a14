// The Song History dialog's template.
#pragma once

#define IDD_SONG_HISTORY 991
#define IDC_SONG_HISTORY_LIST 992
#define IDC_SONG_HISTORY_COPY 993
#define IDC_SONG_HISTORY_CLEAR 994

void register_song_history_dialog();
