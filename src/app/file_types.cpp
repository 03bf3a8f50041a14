// File-type association for the user: the desktop entry sorvelin.desktop, the user's
// defaults in mimeapps.list, and types of our own for the extensions the system's MIME
// database does not know.
#include "app/file_types.h"

#include "core/localisation.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/speech_queue.h"
#include "core/text_utils.h"
#include "platform/win32/win32_associations.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <vector>

const wchar_t* const g_file_types[kFileTypeCount] = {
    L".mp3", L".mp2",  L".mp1", L".wav",  L".ogg", L".oga",  L".aiff", L".aif", L".flac", L".aac",
    L".m4a", L".m4b",  L".m4r", L".mp4",  L".wma", L".wmv",  L".opus", L".wv",  L".ape",  L".alac",
    L".mid", L".midi", L".rmi", L".kar",  L".dff", L".dsf",  L".cda",  L".mod", L".s3m",  L".xm",
    L".it",  L".mtm",  L".umx", L".m3u",  L".m3u8", L".pls", L".mkv",  L".avi", L".mov",  L".webm",
    L".flv", L".ts",   L".m2ts", L".vob", L".ogv", L".3gp",  L".mpg",  L".mpeg", L".m4v"};

namespace {

const wchar_t kDesktopId[] = L"sorvelin.desktop";
const wchar_t kOwnTypePrefix[] = L"audio/x-sorvelin-";
const char kDescription[] = "Sorvelin Audio File";

// A list of defaults left alone (read-only, too large) is logged once: every type asks
// about the same file.
std::set<std::string>& g_told_problems = *new std::set<std::string>;
std::mutex& g_told_lock = *new std::mutex;  // the worker and the UI thread both ask

void log_problem(const std::wstring& type, const char* outcome, const win32::ListProblem& problem) {
  if (problem.empty()) return;
  {
    std::lock_guard lock(g_told_lock);
    if (!g_told_problems.insert(problem.text()).second) return;
  }
  log_write("ERROR", "File types: " + wide_to_utf8(type) + " " + outcome + ": " + problem.text());
}

// Written by the worker, read by the Options dialog.
std::atomic<bool>& g_registration_failed = *new std::atomic<bool>(false);

// A whole change that failed, once for all its types: said and logged, naming the file.
void tell_failure(const char* spoken, const char* logged, const win32::ListProblem& problem) {
  log_write("ERROR", std::string(logged) + problem.text());
  speak_text(tr_utf8(spoken) + problem.list, false);
}

bool is_own_type(const std::wstring& type) { return type.rfind(kOwnTypePrefix, 0) == 0; }

// The system's type for the extension: the first audio or video type of the database,
// else its first; "" when it has none. Our own types do not count.
std::wstring system_type(const wchar_t* extension) {
  std::wstring first;
  for (const std::wstring& type : win32::mime_types_for_extension(extension)) {
    if (is_own_type(type)) continue;
    if (type.rfind(L"audio/", 0) == 0 || type.rfind(L"video/", 0) == 0) return type;
    if (first.empty()) first = type;
  }
  return first;
}

std::wstring own_type(const wchar_t* extension) {
  std::wstring name = extension;
  if (!name.empty() && name[0] == L'.') name.erase(0, 1);
  return kOwnTypePrefix + name;
}

std::wstring type_of(const wchar_t* extension) {
  const std::wstring type = system_type(extension);
  return type.empty() ? own_type(extension) : type;
}

std::wstring french_description() {
  auto it = g_french_strings.find(kDescription);
  return it == g_french_strings.end() ? std::wstring() : it->second;
}

// Types of our own for the extensions the system has none for.
void declare_missing_types() {
  std::vector<win32::MimeTypeDeclaration> types;
  for (const wchar_t* extension : g_file_types) {
    if (!system_type(extension).empty()) continue;
    win32::MimeTypeDeclaration type;
    type.type = own_type(extension);
    type.glob = std::wstring(L"*") + extension;
    type.comments.push_back({"", utf8_to_wide(kDescription)});
    const std::wstring french = french_description();
    if (!french.empty()) type.comments.push_back({"fr", french});
    types.push_back(type);
  }
  win32::write_mime_package(L"sorvelin", types);
}

// The entry names the program where it is now: moving the program folder is followed
// the next time a type has to be registered again. Empty, or what kept it from being written.
win32::ListProblem write_desktop_entry() {
  win32::ApplicationEntry entry;
  entry.id = kDesktopId;
  entry.name = L"Sorvelin";
  entry.program = launcher_path();
  entry.icon = L"sorvelin";
  entry.categories = L"AudioVideo;Audio;Player;";
  for (const wchar_t* extension : g_file_types) {
    const std::wstring type = type_of(extension);
    bool listed = false;
    for (const std::wstring& other : entry.mime_types) listed = listed || other == type;
    if (!listed) entry.mime_types.push_back(type);
  }
  std::string path;
  if (win32::write_application_entry(entry, &path)) return {};
  return {path, "could not be written"};
}

bool registered(const std::wstring& type, win32::ListProblem* problem) {
  return win32::default_application(type, problem) == kDesktopId;
}

}  // namespace

bool is_extension_registered(const wchar_t* extension) {
  const std::wstring type = type_of(extension);
  win32::ListProblem problem;
  const bool is = registered(type, &problem);
  log_problem(type, "counts as not registered", problem);
  return is;
}

void set_file_association(const wchar_t* extension, bool on) {
  const std::wstring type = type_of(extension);
  if (on) {
    declare_missing_types();
    write_desktop_entry();
    win32::ListProblem problem;
    if (!win32::set_default_application(type, kDesktopId, &problem)) log_problem(type, "not registered", problem);
  } else {
    win32::ListProblem problem;
    if (!win32::remove_default_application(type, kDesktopId, &problem))
      log_problem(type, "left registered", problem);
  }
  SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

namespace {

// The desktop's index is rebuilt once for a whole batch of changes.
void tell_desktop(bool changed) {
  if (changed) SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

}  // namespace

void register_all_file_types() {
  win32::DefaultsBatch batch;
  bool written = false;
  win32::ListProblem failed;  // the first; the others are most often the same file
  for (const wchar_t* extension : g_file_types) {
    const std::wstring type = type_of(extension);
    // What keeps a type from being registered is logged once below, with the rest.
    if (registered(type, nullptr)) continue;
    // The entry and our own types are written once, before the first default needs them.
    if (!written) {
      declare_missing_types();
      failed = write_desktop_entry();
      written = true;
    }
    win32::ListProblem problem;
    if (!win32::set_default_application(type, kDesktopId, &problem) && failed.empty()) failed = problem;
  }
  tell_desktop(written);
  g_registration_failed = !failed.empty();
  if (!failed.empty())
    tell_failure("The file types could not be registered. This file could not be changed: ",
                 "File types not registered: ", failed);
}

void unregister_all_file_types() {
  win32::DefaultsBatch batch;
  bool changed = false;
  win32::ListProblem failed;
  for (const wchar_t* extension : g_file_types) {
    if (!is_extension_registered(extension)) continue;
    win32::ListProblem problem;
    if (!win32::remove_default_application(type_of(extension), kDesktopId, &problem) && failed.empty())
      failed = problem;
    changed = true;
  }
  tell_desktop(changed);
  g_registration_failed = false;
  if (!failed.empty())
    tell_failure("The file types could not be unregistered. This file could not be changed: ",
                 "File types left registered: ", failed);
}

bool file_types_registration_failed() { return g_registration_failed; }
