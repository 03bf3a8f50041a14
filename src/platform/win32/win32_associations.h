// The desktop's per-user file types, which Windows keeps under the registry's
// Software\Classes: an application entry in $XDG_DATA_HOME/applications, the defaults
// of $XDG_CONFIG_HOME/mimeapps.list (and of a desktop's own list there), and a MIME package in $XDG_DATA_HOME/mime for
// names the system's database has no type for.
#pragma once

#include "platform/win32/win32_types.h"

#include <string>
#include <utility>
#include <vector>

#define SHCNE_ASSOCCHANGED 0x08000000L
#define SHCNF_IDLIST 0x0000
// SHCNE_ASSOCCHANGED rebuilds the desktop's index of applications by type for the
// user's applications folder (update-desktop-database, waited for a few seconds at most;
// skipped when the tool is missing). Other events do nothing.
void SHChangeNotify(LONG event_id, UINT flags, LPCVOID item1, LPCVOID item2);

namespace win32 {

// True: a desktop tool under way is ended at once and no other starts, for the program's
// close. False: tools run again.
void stop_desktop_tools(bool stopped);

// While one lives, the lists of defaults are read once on its thread and what is written
// is kept in step: registering many types then reads each list once. Nested ones share.
class DefaultsBatch {
 public:
  DefaultsBatch();
  ~DefaultsBatch();
  DefaultsBatch(const DefaultsBatch&) = delete;
  DefaultsBatch& operator=(const DefaultsBatch&) = delete;

 private:
  bool owner_ = false;
};

// The MIME types the shared database gives to names ending in `extension` (".mp3"), in
// the database's order; empty when it knows none.
std::vector<std::wstring> mime_types_for_extension(const std::wstring& extension);

// Why a list of defaults was not read, or was left alone.
struct ListProblem {
  std::string list;    // its path, as the lookup names it
  std::string reason;  // in English, for the log
  bool empty() const { return list.empty() && reason.empty(); }
  std::string text() const { return list + ": " + reason; }
};

// The desktop id that opens `mime_type` for this user, looked up as the desktop does
// (win32_mimeapps_order.h): the first installed id of the first list whose
// [Default Applications] names the type, lists the desktop's reader cannot parse passed
// over; "" when there is none, or when a list on the way could not be read (`problem`
// then says which and why).
std::wstring default_application(const std::wstring& mime_type, ListProblem* problem = nullptr);
// Makes `desktop_id` the answer: first in the type's line of $XDG_CONFIG_HOME/mimeapps.list,
// and of each desktop's own list there that names another default; the ids after it
// stay. Nothing else of a file changes: its line ends, its mode, a link to it. False
// when a list is read-only, too large to read, one the desktop cannot parse or could not
// be written: then none is changed, `problem` says which and why and the last error is set.
bool set_default_application(const std::wstring& mime_type, const std::wstring& desktop_id,
                             ListProblem* problem = nullptr);
// Takes `desktop_id` out of those lists; a line goes when nothing is left in it.
bool remove_default_application(const std::wstring& mime_type, const std::wstring& desktop_id,
                                ListProblem* problem = nullptr);

struct ApplicationEntry {
  std::wstring id;          // "name.desktop"
  std::wstring name;
  std::wstring program;     // started with the files to open, one argument each (quoted where it needs it)
  std::wstring icon;
  std::wstring categories;  // "AudioVideo;Audio;"
  std::vector<std::wstring> mime_types;
};
// Writes $XDG_DATA_HOME/applications/<id> whole; false with `path` (when given) naming
// the file it could not write.
bool write_application_entry(const ApplicationEntry& entry, std::string* path = nullptr);

struct MimeTypeDeclaration {
  std::wstring type;
  std::wstring glob;  // "*.cda"
  // Language ("" for the untranslated text) and description.
  std::vector<std::pair<std::string, std::wstring>> comments;
};
// Writes $XDG_DATA_HOME/mime/packages/<package>.xml and rebuilds the user's MIME
// database (update-mime-database), only when the package's contents change.
bool write_mime_package(const std::wstring& package, const std::vector<MimeTypeDeclaration>& types);

}  // namespace win32
