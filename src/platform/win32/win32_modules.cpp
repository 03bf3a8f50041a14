// Modules over dlopen: names as Windows gives them, searched as it does.
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_internal.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

// Guards every global below. module_candidates builds its list under it, but open_module calls
// dlopen after the lock is released.
std::mutex g_module_mutex;
// The folder set by SetDllDirectoryW, stored without trailing slashes. Empty means none. When set,
// it is searched before any folder from AddDllDirectory.
std::string g_dll_directory;
// Cookies only grow, so iterating the map visits folders in the order they were added, and a
// removed cookie is never handed out again.
std::map<uintptr_t, std::string> g_user_dll_directories;  // cookie -> folder
// Starts at 1, so a cookie that succeeds never equals the nullptr that AddDllDirectory returns on
// failure.
uintptr_t g_next_dll_cookie = 1;
// Stays 0 until SetDefaultDllDirectories succeeds. module_candidates reads 0 as "executable's
// folder, then the system", without the AddDllDirectory folders.
DWORD g_default_dll_directories = 0;
// Each successful LoadLibraryW of a handle adds one. FreeLibrary removes the entry when the count
// reaches 0.
std::map<void*, int> g_loaded_modules;  // LoadLibraryW handle -> open count
// Filled by LoadLibraryW and GetModuleHandleW. GetProcAddress and GetModuleFileNameW refuse any
// other handle except the program's own.
std::set<void*> g_known_modules;        // handles GetModuleFileNameW may look into

// dlopen(nullptr) names the main program. The static opens it once, so every caller gets the same
// pointer to compare against.
void* program_handle() {
  static void* handle = dlopen(nullptr, RTLD_NOW);
  return handle;
}

// Compares case-insensitively, so "USER32.DLL" and "user32.dll" both match.
bool ends_with_dll(const std::string& name) {
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = char(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".dll";
}

// The file names a Windows module name may have here.
std::vector<std::string> module_file_names(const std::string& file) {
  std::vector<std::string> names{file};
  std::string stem;
  if (ends_with_dll(file)) {
    stem = file.substr(0, file.size() - 4);
  } else if (file.find('.') == std::string::npos) {
    stem = file;  // Windows adds ".dll" to a name without extension
  }
  if (!stem.empty()) {
    names.push_back("lib" + stem + ".so");
    names.push_back(stem + ".so");
  }
  return names;
}

// "/usr/bin/app" gives "/usr/bin", "/app" gives "/", and "app" gives ".".
std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Candidate paths in search order; a plain name at the end means "ask the system".
std::vector<std::string> module_candidates(const std::string& name) {
  std::vector<std::string> out;
  // A name with a folder is tried only there. "/opt/x/foo.dll" gives "/opt/x/foo.dll",
  // "/opt/x/libfoo.so" and "/opt/x/foo.so", with no plain name for the system.
  const size_t slash = name.rfind('/');
  if (slash != std::string::npos) {
    const std::string dir = name.substr(0, slash + 1);
    for (const auto& file : module_file_names(name.substr(slash + 1))) out.push_back(dir + file);
    return out;
  }
  const auto files = module_file_names(name);
  std::lock_guard<std::mutex> lock(g_module_mutex);
  const DWORD flags = g_default_dll_directories;
  std::vector<std::string> folders;
  // Folder order is: the SetDllDirectoryW folder, the added folders in cookie order, then the
  // executable's folder.
  if (!g_dll_directory.empty()) folders.push_back(g_dll_directory);
  if (flags & (LOAD_LIBRARY_SEARCH_USER_DIRS | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))
    for (const auto& entry : g_user_dll_directories) folders.push_back(entry.second);
  if (flags == 0 || (flags & (LOAD_LIBRARY_SEARCH_APPLICATION_DIR |
                              LOAD_LIBRARY_SEARCH_DEFAULT_DIRS))) {
    const std::string exe = win32::running_executable_path();
    if (!exe.empty()) folders.push_back(folder_of(exe));
  }
  // Every file name is tried in one folder before the next folder is tried.
  for (const auto& folder : folders)
    for (const auto& file : files) out.push_back(folder + "/" + file);
  // Bare file names go last, so dlopen applies the system's own library search to them.
  if (flags == 0 || (flags & (LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)))
    for (const auto& file : files) out.push_back(file);
  return out;
}

// Returns the first handle dlopen gives, or nullptr when no candidate opens. Bare names are always
// handed to dlopen.
void* open_module(const std::string& name, int mode) {
  for (const auto& candidate : module_candidates(name)) {
    // Only look for files that are there, so a bad one does not hide the system's.
    if (candidate.find('/') != std::string::npos && access(candidate.c_str(), F_OK) != 0)
      continue;
    if (void* handle = dlopen(candidate.c_str(), mode)) return handle;
  }
  return nullptr;
}

std::string module_path(void* handle) {
  // A null handle or the program's own handle gives the executable's path. So does a link map with
  // an empty l_name, which is how the main program's entry appears.
  if (handle == nullptr || handle == program_handle()) return win32::running_executable_path();
  link_map* map = nullptr;
  if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name || !*map->l_name)
    return win32::running_executable_path();
  return map->l_name;
}

}  // namespace

// A null path clears the folder. Trailing slashes are trimmed but a lone "/" is kept: "/opt/x//"
// becomes "/opt/x". The call always returns TRUE.
BOOL SetDllDirectoryW(LPCWSTR path) {
  std::lock_guard<std::mutex> lock(g_module_mutex);
  g_dll_directory = path ? win32::wstring_to_utf8(path) : std::string();
  while (g_dll_directory.size() > 1 && g_dll_directory.back() == '/') g_dll_directory.pop_back();
  return TRUE;
}

BOOL SetDefaultDllDirectories(DWORD flags) {
  const DWORD known = LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_USER_DIRS |
                      LOAD_LIBRARY_SEARCH_SYSTEM32 | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
  // Zero, or any bit outside the four search flags, fails and leaves the previous setting in
  // place.
  if (flags == 0 || (flags & ~known)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_module_mutex);
  g_default_dll_directories = flags;
  return TRUE;
}

DLL_DIRECTORY_COOKIE AddDllDirectory(LPCWSTR path) {
  // Only absolute paths are accepted. The same folder added twice gets two cookies and is searched
  // twice.
  if (!path || path[0] != L'/') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_module_mutex);
  const uintptr_t cookie = g_next_dll_cookie++;
  g_user_dll_directories[cookie] = win32::wstring_to_utf8(path);
  return reinterpret_cast<DLL_DIRECTORY_COOKIE>(cookie);
}

BOOL RemoveDllDirectory(DLL_DIRECTORY_COOKIE cookie) {
  std::lock_guard<std::mutex> lock(g_module_mutex);
  // An unknown or already removed cookie fails.
  if (g_user_dll_directories.erase(reinterpret_cast<uintptr_t>(cookie)) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

HMODULE LoadLibraryW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // RTLD_LOCAL keeps the module's symbols from resolving later loads, so they are reached only
  // through GetProcAddress.
  void* handle = open_module(win32::wstring_to_utf8(name), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_module_mutex);
  ++g_loaded_modules[handle];
  g_known_modules.insert(handle);
  return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  // A null module means the program itself.
  void* handle = module ? static_cast<void*>(module) : program_handle();
  {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    if (handle != program_handle() && !g_known_modules.count(handle)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
  }
  if (!name || IS_INTRESOURCE(name)) {  // ordinals do not exist here
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Clears any earlier dlerror message. A symbol whose address is null is reported as not found.
  dlerror();
  void* symbol = dlsym(handle, name);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return symbol;
}

BOOL FreeLibrary(HMODULE module) {
  void* handle = static_cast<void*>(module);
  // The program's handle is never closed.
  if (handle && handle == program_handle()) return TRUE;
  std::lock_guard<std::mutex> lock(g_module_mutex);
  // One successful call closes once, pairing with one LoadLibraryW. A handle known only from
  // GetModuleHandleW has no count and fails here.
  auto it = g_loaded_modules.find(handle);
  if (it == g_loaded_modules.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dlclose(handle);
  if (--it->second == 0) {
    g_loaded_modules.erase(it);
    g_known_modules.erase(handle);
  }
  return TRUE;
}

HMODULE GetModuleHandleW(LPCWSTR name) {
  if (!name) return static_cast<HMODULE>(program_handle());
  // RTLD_NOLOAD only finds a module already loaded and never loads one.
  void* handle = open_module(win32::wstring_to_utf8(name), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // RTLD_NOLOAD counted a reference; GetModuleHandleW takes none.
  dlclose(handle);
  std::lock_guard<std::mutex> lock(g_module_mutex);
  // Known, so lookups accept it. It has no count, so FreeLibrary still refuses it.
  g_known_modules.insert(handle);
  return static_cast<HMODULE>(handle);
}

DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size) {
  void* handle = static_cast<void*>(module);
  std::string path;
  {
    std::lock_guard<std::mutex> lock(g_module_mutex);
    if (handle && handle != program_handle() && !g_known_modules.count(handle)) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return 0;
    }
    // Read under the lock, so FreeLibrary cannot close the handle between the check and dlinfo.
    path = module_path(handle);
  }
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::wstring wide = win32::path_to_wstring(path);
  if (!buffer || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A 10-character path with size 11 copies all 10 characters plus the terminator and returns 10.
  // With size 10, it copies 9 characters plus the terminator and returns 10.
  if (wide.size() < size) {
    std::memcpy(buffer, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    SetLastError(ERROR_SUCCESS);
    return DWORD(wide.size());
  }
  std::memcpy(buffer, wide.data(), (size - 1) * sizeof(wchar_t));
  buffer[size - 1] = L'\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}
