// The desktop's own reader of key files (GLib's, which gio and GTK programs look up their
// defaults with): a list it cannot parse is passed over whole, whatever lines it holds.
#include "platform/win32/win32_mimeapps_order.h"

#include <glib.h>

namespace win32 {

bool desktop_reads_key_file(const std::string& bytes, std::string* why) {
  GKeyFile* file = g_key_file_new();
  GError* error = nullptr;
  const bool read = g_key_file_load_from_data(file, bytes.data(), bytes.size(), G_KEY_FILE_NONE, &error);
  if (!read && why) *why = error && error->message ? error->message : "not a key file";
  if (error) g_error_free(error);
  g_key_file_free(file);
  return read;
}

}  // namespace win32
