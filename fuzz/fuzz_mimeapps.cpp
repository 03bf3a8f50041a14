// The desktop's defaults list, on the input as $XDG_CONFIG_HOME/mimeapps.list: the
// default read for a few types, then the program put first and taken out again.
#include "fuzz_scratch.h"

#include "platform/win32/win32_associations.h"

#include <cstdlib>
#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string list = [] {
    // Only the input's list is read, and the program's entry is installed: a default
    // names an entry that is there.
    setenv("XDG_CONFIG_HOME", fuzz::scratch_folder().c_str(), 1);
    setenv("XDG_CONFIG_DIRS", fuzz::scratch_path("no-config").c_str(), 1);
    setenv("XDG_DATA_HOME", fuzz::scratch_path("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", fuzz::scratch_path("no-data").c_str(), 1);
    unsetenv("XDG_CURRENT_DESKTOP");
    std::filesystem::create_directories(fuzz::scratch_path("data/applications"));
    const std::string entry = "[Desktop Entry]\nType=Application\nName=Sorvelin\nExec=sorvelin %F\n";
    fuzz::write_file(fuzz::scratch_path("data/applications/sorvelin.desktop"),
                     reinterpret_cast<const uint8_t*>(entry.data()), entry.size());
    return fuzz::scratch_path("mimeapps.list");
  }();
  fuzz::write_file(list, data, size);

  for (const wchar_t* type : {L"audio/mpeg", L"audio/x-mpegurl", L"", L"["}) win32::default_application(type);

  const wchar_t* const id = L"sorvelin.desktop";
  for (const wchar_t* type : {L"audio/mpeg", L"audio/flac"}) {
    const std::wstring before = win32::default_application(type);
    if (win32::set_default_application(type, id))
      fuzz::check(win32::default_application(type) == id, "the program is the default once set");
    if (win32::remove_default_application(type, id))
      fuzz::check(win32::default_application(type) != id, "the program is no default once removed");
    if (before != id && !before.empty())
      fuzz::check(win32::default_application(type) == before, "the default before comes back");
  }
  return 0;
}
