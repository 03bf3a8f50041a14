// The Jump to Time dialog's template.
#pragma once

#define IDD_JUMP_TO_TIME 660
#define IDC_JUMP_TO_TIME_EDIT 661

void register_jump_to_time_dialog();
