// Numbers of the program's resources: here, below resources/ and core/, because both
// name the text viewer (resources/ its template, core/ the code that fills it).
#pragma once

#define IDR_MAIN_MENU 100
#define IDR_MAIN_ACCELERATORS 300
#define IDI_APP_ICON 99

// The text viewer: one read-only, multi-line edit, named by an unseen label.
#define IDD_TEXT_VIEWER 910
#define IDC_TEXT_VIEWER_EDIT 911
#define IDC_TEXT_VIEWER_LABEL 912
