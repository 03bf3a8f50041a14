// The main window's title: the program's name and, when wanted, what plays.
#pragma once

void update_window_title();
