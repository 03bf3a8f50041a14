#include "updater/update_not_applied.h"

#include "core/localisation.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::wstring note_path() {
  const std::wstring program = executable_path();
  const size_t slash = program.find_last_of(L'/');
  return (slash == std::wstring::npos ? std::wstring() : program.substr(0, slash + 1)) + L"update-not-applied.txt";
}

}  // namespace

bool update_not_applied_noted() { return PathFileExistsW(note_path().c_str()); }

void tell_update_not_applied(HWND owner) {
  const std::wstring path = note_path();
  std::ifstream in(std::filesystem::path(wide_to_utf8(path)), std::ios::binary);
  if (!in) return;
  // The first lines of what the script's tools said: enough to tell why.
  std::string said, line;
  for (int lines = 0; lines < 4 && std::getline(in, line); ++lines) said += (said.empty() ? "" : "\n") + line.substr(0, 500);
  in.close();
  DeleteFileW(path.c_str());  // told once, even when the box is never answered
  log_write("ERROR", "The last update could not be put in place: " + said);
  std::wstring text = tr("The last update could not be put in place; Sorvelin is still the version it was.");
  if (!said.empty()) text += L"\n\n" + utf8_to_wide(said);
  MessageBoxW(owner, text.c_str(), tr("Update Error"), MB_OK | MB_ICONERROR);
}
