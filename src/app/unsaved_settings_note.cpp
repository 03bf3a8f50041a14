/*
 * Carries a failed settings save over to the next start through a two-line note file: the settings
 * path, then the decimal error code. note_unsaved_settings logs the failure and writes the note,
 * unsaved_settings_noted checks for it, and tell_unsaved_settings takes it and shows it in an
 * error box.
 */
#include "app/unsaved_settings_note.h"

#include "core/file_errors.h"
#include "core/localisation.h"
#include "core/log.h"
#include "core/main_window_handles.h"
#include "core/settings.h"
#include "core/start_note.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"

#include <cstdlib>

namespace {

std::wstring note_path() {
  const std::wstring log = log_path();
  // Only forward slashes are searched; a log path without one leaves the note as a bare file name.
  const size_t slash = log.find_last_of(L'/');
  return (slash == std::wstring::npos ? std::wstring() : log.substr(0, slash + 1)) + L"settings-not-saved.txt";
}

}  // namespace

void note_unsaved_settings(const std::wstring& ini_path, DWORD error) {
  log_write("ERROR", "The settings could not be saved to " + wide_to_utf8(ini_path) + ": " +
                         wide_to_utf8(file_error_reason(error)));
  // If the note cannot be written either, only the log keeps the failure and the next start tells
  // nothing.
  if (!win32::write_whole_file(note_path(), wide_to_utf8(ini_path) + "\n" + std::to_string(error) + "\n"))
    log_write("ERROR", "The note for the next start could not be written either");
}

bool unsaved_settings_noted() { return start_note_waits(note_path()); }

void tell_unsaved_settings(HWND owner) {
  const auto note = take_start_note(note_path(), 2);
  if (!note) return;
  // A short note still gives a box: a missing path line shows as an empty line.
  const std::string ini = note->size() > 0 ? (*note)[0] : std::string();
  const std::string code = note->size() > 1 ? (*note)[1] : std::string();
  // A missing or non-numeric code line parses as 0, which still goes through file_error_reason.
  const DWORD error = static_cast<DWORD>(std::strtoul(code.c_str(), nullptr, 10));
  const std::wstring text = std::wstring(tr("When Sorvelin last closed, the settings could not be saved to:")) + L"\n" +
                            utf8_to_wide(ini) + L"\n" + file_error_reason(error) + L"\n\n" +
                            tr("The changes made in that session are lost; the file keeps the settings saved before.");
  MessageBoxW(owner, text.c_str(), g_app_title, MB_OK | MB_ICONERROR);
}
