#pragma once

// Makes every menu, accelerator table and dialog template known to the window layer.
void register_resources();
