// The common controls: registered as built-in classes when the layer starts.
#include "platform/win32/win32_internal.h"

namespace win32 {

void register_common_controls() {
  register_status_bar_class();
  register_tab_control_class();
  register_hotkey_class();
  register_progress_class();
  register_date_time_picker_class();
}

}  // namespace win32
