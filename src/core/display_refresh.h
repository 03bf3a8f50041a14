// The status bar and the window title belong to the shell; the subsystems below it ask
// for a refresh through these, which do nothing until the shell has set them.
#pragma once

using DisplayRefresher = void (*)();

void set_display_refreshers(DisplayRefresher status_bar, DisplayRefresher window_title);
void refresh_status_bar();
void refresh_window_title();
