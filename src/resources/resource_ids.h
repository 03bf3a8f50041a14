// Numbers of the program's resources.
#pragma once

#define IDR_MAIN_MENU 100
#define IDR_MAIN_ACCELERATORS 300
#define IDI_APP_ICON 99
