// The global hot keys' bindings as loading reads them, on the input as the settings
// file: Enabled, Count and each "modifiers,key,action" line of [Hotkeys].
#include "fuzz_scratch.h"

#include "app/hotkeys.h"
#include "core/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string ini = fuzz::scratch_path("Sorvelin.ini");
  fuzz::write_file(ini, data, size);
  g_ini_path.assign(ini.begin(), ini.end());
  load_hotkeys();
  for (const HotkeyBinding& b : g_hotkey_bindings)
    fuzz::check(b.action >= 0 && b.action < kHotkeyActionCount, "a binding names an action");
  return 0;
}
