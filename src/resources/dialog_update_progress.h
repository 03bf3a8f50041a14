// The template of the modeless "Downloading Update" dialog.
#pragma once

#define IDD_UPDATE_PROGRESS 995
#define IDC_UPDATE_PROGRESS_BAR 996
#define IDC_UPDATE_STATUS 997

void register_update_progress_dialog();
