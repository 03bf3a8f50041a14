// The Open URL dialog's template.
#pragma once

#define IDD_OPEN_URL 650
#define IDC_OPEN_URL_EDIT 651

void register_open_url_dialog();
