// The yt-dlp program: the copy the updater keeps for this user wins over one shipped
// beside the program, which wins over the system's.
#include "core/settings.h"

#include "platform/posix/program_lookup.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"


namespace {

const wchar_t kYtdlpName[] = L"yt-dlp";

bool is_executable_file(const std::wstring& path) {
  return !path.empty() && posix::is_runnable_file(win32::wstring_to_utf8(path));
}

}  // namespace

std::wstring find_ytdlp() {
  wchar_t data[MAX_PATH] = {};
  if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, data))) {
    std::wstring candidate = data;
    if (candidate.empty() || candidate.back() != L'/') candidate += L'/';
    candidate += std::wstring(L"Sorvelin/") + kYtdlpName;
    if (is_executable_file(candidate)) return candidate;
  }
  const std::wstring folder = executable_folder();
  for (const std::wstring& candidate : {folder + L"lib/" + kYtdlpName, folder + kYtdlpName})
    if (is_executable_file(candidate)) return candidate;
  return win32::utf8_to_wstring(posix::find_program_in_path(win32::wstring_to_utf8(kYtdlpName)));
}
