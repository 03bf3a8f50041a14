#pragma once

#include "platform/win32/win32_accel.h"

#include <vector>

// Makes every menu, accelerator table and dialog template known to the window layer.
void register_resources();

void register_main_menu();
void register_main_accelerators();
// The main window's table as data (tests walk it).
const std::vector<ACCEL>& main_accelerator_table();
