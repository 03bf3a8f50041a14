// Where the settings file lives: beside the executable for a portable copy, in the
// user's configuration folder for an installed one.
#include "core/settings.h"

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

std::wstring g_ini_path;

namespace {

std::wstring g_module_path_for_tests;

std::wstring module_path() {
  if (!g_module_path_for_tests.empty()) return g_module_path_for_tests;
  std::vector<wchar_t> buffer(1024);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// The module path cut after its last separator; "" when it has none.
std::wstring folder_with_separator(const std::wstring& path) {
  const size_t separator = path.find_last_of(L"\\/");
  return separator == std::wstring::npos ? std::wstring() : path.substr(0, separator + 1);
}

// Tried by making a file: permission bits say nothing of read-only mounts. Root passes
// every permission check, so a folder whose mode lets no one write it counts as read-only.
bool folder_is_writable(const std::wstring& folder) {
  if (win32::write_refusal(folder) != 0) return false;
  std::random_device device;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string probe = win32::wstring_to_utf8(folder) + ".sorvelin-write-test-" +
                              std::to_string(device()) + std::to_string(device());
    if (std::FILE* file = std::fopen(probe.c_str(), "wx")) {
      std::fclose(file);
      std::remove(probe.c_str());
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

}  // namespace

void set_module_path_for_tests(const std::wstring& path) { g_module_path_for_tests = path; }

std::wstring executable_path() { return module_path(); }

std::wstring executable_folder() { return folder_with_separator(module_path()); }

std::wstring launcher_path() {
  const std::wstring program = module_path();
  const std::wstring folder = folder_with_separator(program);
  if (program.compare(folder.size(), std::wstring::npos, L"" SORVELIN_PROGRAM_NAME) != 0) return program;
  const std::wstring launcher = folder + L"" SORVELIN_LAUNCHER_NAME;
  const DWORD attributes = GetFileAttributesW(launcher.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return program;
  return launcher;
}

bool is_installed_copy() {
  const std::wstring folder = executable_folder();
  const std::wstring name = folder.empty() ? L"./" : folder;
  if (GetFileAttributesW((name + L"installed.txt").c_str()) != INVALID_FILE_ATTRIBUTES) return true;
  // A copy with settings of its own keeps them, in a folder it cannot write too: its
  // saves fail and are told, where the per-user file would pass them over in silence.
  if (GetFileAttributesW((name + L"Sorvelin.ini").c_str()) != INVALID_FILE_ATTRIBUTES) return false;
  // New settings beside an executable in a folder we cannot write would be lost silently.
  return !folder_is_writable(name);
}

void resolve_ini_path() {
  if (is_installed_copy()) {
    wchar_t config[MAX_PATH] = {};
    if (SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, config))) {
      std::wstring folder = config;
      if (folder.empty() || folder.back() != L'/') folder += L'/';
      folder += L"Sorvelin";
      CreateDirectoryW(folder.c_str(), nullptr);
      g_ini_path = folder + L"/Sorvelin.ini";
      return;
    }
  }
  const std::wstring path = module_path();
  const std::wstring folder = folder_with_separator(path);
  g_ini_path = (folder.empty() ? path : folder) + L"Sorvelin.ini";
}
