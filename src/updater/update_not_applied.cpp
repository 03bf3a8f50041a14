/*
 * Tells the user, at the next start, about an update that was not put in place, using the note
 * left beside the executable. The note is taken away as it is read, so it is told only once.
 */
#include "updater/update_not_applied.h"

#include "core/localisation.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/start_note.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"

#include <string>

namespace {

std::wstring note_path() { return executable_folder() + L"update-not-applied.txt"; }

}  // namespace

// Only checks that the note is there and leaves it in place.
bool update_not_applied_noted() { return start_note_waits(note_path()); }

void tell_update_not_applied(HWND owner) {
  // The first lines of what the script's tools said: enough to tell why.
  const auto note = take_start_note(note_path(), 4);
  if (!note) return;
  std::string said;
  // Each line is cut to 500 characters, and the lines are joined with newlines.
  for (const std::string& line : *note) said += (said.empty() ? "" : "\n") + line.substr(0, 500);
  log_write("ERROR", "The last update could not be put in place: " + said);
  std::wstring text = tr("The last update could not be put in place; Sorvelin is still the version it was.");
  if (!said.empty()) text += L"\n\n" + utf8_to_wide(said);
  MessageBoxW(owner, text.c_str(), tr("Update Error"), MB_OK | MB_ICONERROR);
}
