// The YouTube dialog: a query line, the results and Load More. Modeless.
#pragma once

#define IDD_YOUTUBE 750
#define IDC_YOUTUBE_QUERY 751
#define IDC_YOUTUBE_RESULTS 752
#define IDC_YOUTUBE_LOAD_MORE 753

void register_youtube_dialog();
