// File types for the user: the application entry, mimeapps.list defaults and the MIME
// package, each written whole; the desktop's indexes rebuilt by its own tools.
#include "platform/win32/win32_associations.h"

#include "platform/posix/program_lookup.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_mimeapps_order.h"
#include "platform/win32/win32_process.h"
#include "platform/win32/win32_system.h"

#include <QMimeDatabase>
#include <QString>

#include <sys/stat.h>
#include <unistd.h>

#include <climits>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>

namespace {

using win32::known_folder_utf8;

// A list kept elsewhere and linked in (a dotfiles folder) is written where it lives, and
// the link stays; a link to a file not made yet makes that file.
std::string link_target(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    if (char* real = realpath(current.c_str(), nullptr)) {
      const std::string target = real;
      std::free(real);
      return target;
    }
    char next[PATH_MAX];
    const ssize_t length = readlink(current.c_str(), next, sizeof next - 1);
    if (length < 0) return current;
    const std::string link(next, static_cast<size_t>(length));
    const size_t slash = current.rfind('/');
    current = link[0] == '/' || slash == std::string::npos ? link : current.substr(0, slash + 1) + link;
  }
  return current;
}

bool read_file(const std::string& path, std::string* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream s;
  s << in.rdbuf();
  *bytes = s.str();
  return !in.bad();
}

bool write_file(const std::string& path, const std::string& bytes) {
  return win32::write_whole_file(win32::path_to_wstring(path), bytes);
}

// Each folder of `path` below an existing one, made for the user alone to write.
bool make_folders(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    mkdir(path.substr(0, slash).c_str(), 0755);
  return mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string trimmed(const std::string& text) {
  const size_t start = text.find_first_not_of(" \t\r");
  if (start == std::string::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r");
  return text.substr(start, end - start + 1);
}

std::vector<std::string> split_lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < bytes.size()) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::vector<std::string> list_items(const std::string& value) {
  std::vector<std::string> items;
  std::stringstream s(value);
  std::string item;
  while (std::getline(s, item, ';'))
    if (!trimmed(item).empty()) items.push_back(trimmed(item));
  return items;
}

// Larger lists are not read: no one's list of defaults is that long, and reading one for
// each of the program's types at start would hold up the window.
constexpr off_t kLargestList = 1 << 20;

// A mimeapps.list as lines, with the place of one type's default line.
struct DefaultsFile {
  std::string list;     // as the lookup names it
  std::string path;     // where it is written: a link's target
  bool exists = false;
  mode_t mode = 0;
  win32::ListProblem problem;  // why it could not be read or may not be written; empty when it could
  int error = 0;        // the errno of a failed read
  bool ignored = false;  // the desktop's reader cannot parse it and passes over it
  bool crlf = false;    // its lines end in CR LF (each line keeps its CR)
  std::vector<std::string> lines;
  int section = -1;      // the [Default Applications] header
  int section_end = -1;  // one past its last line with text
  int entry = -1;        // the line of the type asked for
  std::vector<std::string> ids;
};

// What one look at a list found: its state and, for a regular file not too large, its bytes.
struct ListReading {
  int stat_error = 0;  // the errno of a failed stat; 0 when it succeeded
  struct stat info {};
  bool read = false;
  int read_error = 0;
  std::string bytes;
};

// The lists read within the batch under way on this thread, by the path written.
thread_local std::map<std::string, ListReading>* t_batch_readings = nullptr;

ListReading look_at(const std::string& path) {
  ListReading reading;
  if (stat(path.c_str(), &reading.info) != 0) {
    reading.stat_error = errno;
    return reading;
  }
  if (!S_ISREG(reading.info.st_mode) || reading.info.st_size > kLargestList) return reading;
  reading.read = read_file(path, &reading.bytes);
  if (!reading.read) reading.read_error = errno;
  return reading;
}

const ListReading& reading_of(const std::string& path, ListReading* unbatched) {
  if (!t_batch_readings) return *unbatched = look_at(path);
  auto found = t_batch_readings->find(path);
  if (found == t_batch_readings->end()) found = t_batch_readings->emplace(path, look_at(path)).first;
  return found->second;
}

// A batch keeps what it read in step with what it wrote.
void note_written(const std::string& path, const std::string& bytes) {
  if (!t_batch_readings) return;
  ListReading reading;
  if (stat(path.c_str(), &reading.info) != 0) {
    t_batch_readings->erase(path);
    return;
  }
  reading.read = true;
  reading.bytes = bytes;
  (*t_batch_readings)[path] = std::move(reading);
}

DefaultsFile read_defaults(const std::string& list, const std::string& mime_type) {
  DefaultsFile file;
  file.list = list;
  file.path = link_target(list);
  ListReading unbatched;
  const ListReading& reading = reading_of(file.path, &unbatched);
  if (reading.stat_error != 0) {
    if (reading.stat_error != ENOENT && reading.stat_error != ENOTDIR) {
      file.error = reading.stat_error;
      file.problem = {list, std::strerror(reading.stat_error)};
    }
    return file;
  }
  const struct stat& info = reading.info;
  file.exists = true;
  file.mode = info.st_mode & 07777;
  if (!S_ISREG(info.st_mode)) {
    file.problem = {list, "not a regular file, left alone"};
    return file;
  }
  if (info.st_size > kLargestList) {
    file.problem = {list, "larger than 1 MB, not read and left alone"};
    return file;
  }
  if (!reading.read) {
    file.error = reading.read_error;
    file.problem = {list, std::strerror(reading.read_error)};
    return file;
  }
  const std::string& bytes = reading.bytes;
  std::string why;
  if (!win32::desktop_reads_key_file(bytes, &why)) {
    file.ignored = true;
    file.problem = {list, "the desktop cannot read it (" + why + "), left alone"};
    return file;
  }
  file.lines = split_lines(bytes);
  const size_t first_end = bytes.find('\n');
  file.crlf = first_end != std::string::npos && first_end > 0 && bytes[first_end - 1] == '\r';
  bool inside = false;
  for (int i = 0; i < static_cast<int>(file.lines.size()); ++i) {
    const std::string line = trimmed(file.lines[i]);
    if (!line.empty() && line[0] == '[') {
      inside = line == "[Default Applications]" && file.section < 0;
      if (inside) file.section = file.section_end = i + 1;
      continue;
    }
    if (!inside || line.empty() || line[0] == '#') continue;
    file.section_end = i + 1;
    const size_t equals = line.find('=');
    if (equals == std::string::npos || file.entry >= 0 || trimmed(line.substr(0, equals)) != mime_type) continue;
    file.entry = i;
    file.ids = list_items(line.substr(equals + 1));
  }
  return file;
}

// A file no one may write was made read-only on purpose, even for root.
bool may_write(DefaultsFile& file, const std::string& list) {
  if (!file.problem.empty()) return false;
  if (!file.exists || win32::write_refusal(win32::path_to_wstring(file.path)) == 0) return true;
  file.problem = {list, "read-only, left alone"};
  return false;
}

bool write_defaults(DefaultsFile& file, const std::string& mime_type, const std::vector<std::string>& ids) {
  const std::string end = file.crlf ? "\r" : "";
  std::string line;
  if (!ids.empty()) {
    line = mime_type + "=";
    for (const std::string& id : ids) line += id + ";";
    line += end;
  }
  if (file.entry >= 0) {
    if (ids.empty())
      file.lines.erase(file.lines.begin() + file.entry);
    else
      file.lines[file.entry] = line;
  } else if (ids.empty()) {
    return true;
  } else if (file.section >= 0) {
    file.lines.insert(file.lines.begin() + file.section_end, line);
  } else {
    if (!file.lines.empty() && !trimmed(file.lines.back()).empty()) file.lines.push_back(end);
    file.lines.push_back("[Default Applications]" + end);
    file.lines.push_back(line);
  }
  std::string bytes;
  for (const std::string& each : file.lines) bytes += each + "\n";
  if (!write_file(file.path, bytes)) {
    file.problem = {file.list, "could not be written at " + file.path + " (error " + std::to_string(GetLastError()) + ")"};
    return false;
  }
  // The new file has the umask's mode; the user's own stays.
  const bool mode_kept = !file.exists || chmod(file.path.c_str(), file.mode) == 0;
  const int error = errno;
  note_written(file.path, bytes);
  if (!mode_kept) {
    file.problem = {file.list, "its mode could not be kept at " + file.path + ": " + std::strerror(error)};
    return false;
  }
  return true;
}

// A desktop entry's string value: backslash, line breaks and tabs escaped.
std::string entry_string(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default: out += c;
    }
  }
  return out;
}

// One argument of an Exec line: in double quotes when it holds a character the rules
// reserve (a blank, a quote, a shell character), the characters the quoting reserves
// then with a backslash; bare otherwise, as tools that take the first word of the line
// as the program (xdg-mime) can read it. A percent sign is doubled either way.
std::string exec_argument(const std::string& argument) {
  const bool quoted = argument.empty() || argument.find_first_of(" \t\n\"'\\><~|&;$*?#()`") != std::string::npos;
  std::string out = quoted ? "\"" : "";
  for (char c : argument) {
    if (quoted && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  return quoted ? out + "\"" : out;
}

std::string xml_text(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// How long a tool of the desktop may take. The indexes are rebuilt in a moment; a tool
// that takes longer is stuck, and the desktop rebuilds them itself later.
constexpr DWORD kToolLimitMs = 5000;
// How often a wait for a tool looks whether the program is closing.
constexpr DWORD kToolSliceMs = 20;

// Never destroyed: a registration under way may still look at them as the program ends.
std::atomic<bool>& g_tools_stopped = *new std::atomic<bool>(false);
std::mutex& g_tools_lock = *new std::mutex;
// Tools that did not end in time: not run again, so that a stuck tool is waited for
// once, not once per batch.
std::set<std::string>& g_stuck_tools = *new std::set<std::string>;

bool is_stuck(const std::string& name) {
  std::lock_guard lock(g_tools_lock);
  return g_stuck_tools.count(name) != 0;
}

// Runs a tool of the desktop and waits for it, at most kToolLimitMs and never past a
// stop; its output is read and dropped. False when it is missing, fails or had to be
// ended.
bool run_tool(const std::string& name, const std::vector<std::string>& arguments) {
  if (g_tools_stopped || is_stuck(name)) return false;
  const std::string program = posix::find_program_in_path(name);
  if (program.empty()) return false;
  std::vector<std::wstring> wide;
  for (const std::string& argument : arguments) wide.push_back(win32::utf8_to_wstring(argument));
  win32::ChildProcess* child = win32::start_child_process(win32::utf8_to_wstring(program), wide);
  if (!child) return false;
  const DWORD started = GetTickCount();
  auto left = [&]() -> DWORD {
    const DWORD spent = GetTickCount() - started;
    return spent >= kToolLimitMs ? 0 : std::min(kToolLimitMs - spent, kToolSliceMs);
  };
  bool output_ended = false, ended = false;
  char sink[4096];
  while (!ended && !g_tools_stopped) {
    const DWORD slice = left();
    if (slice == 0) break;
    if (output_ended) {
      ended = win32::wait_child_exit(child, slice);
      continue;
    }
    const int ready = win32::wait_child_output(child, slice);
    if (ready < 0) break;
    if (ready > 0) output_ended = win32::read_child_output(child, sink, sizeof sink) <= 0;
  }
  if (!ended) {
    if (!g_tools_stopped) {
      std::lock_guard lock(g_tools_lock);
      g_stuck_tools.insert(name);
    }
    win32::kill_child_process(child);
  }
  const bool succeeded = ended && win32::child_exit_code(child) == 0;
  win32::close_child_process(child);
  return succeeded;
}

}  // namespace

void SHChangeNotify(LONG event_id, UINT, LPCVOID, LPCVOID) {
  if (event_id != SHCNE_ASSOCCHANGED) return;
  const std::string data = known_folder_utf8(CSIDL_LOCAL_APPDATA);
  if (data.empty()) return;
  const std::string folder = data + "/applications";
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) return;
  run_tool("update-desktop-database", {"-q", folder});
}

namespace win32 {

void stop_desktop_tools(bool stopped) { g_tools_stopped = stopped; }

DefaultsBatch::DefaultsBatch() {
  if (!t_batch_readings) {
    t_batch_readings = new std::map<std::string, ListReading>;
    owner_ = true;
  }
}

DefaultsBatch::~DefaultsBatch() {
  if (!owner_) return;
  delete t_batch_readings;
  t_batch_readings = nullptr;
}

std::vector<std::wstring> mime_types_for_extension(const std::wstring& extension) {
  std::vector<std::wstring> types;
  if (extension.empty()) return types;
  // Never destroyed: a registration on its worker may still ask as the program ends.
  static QMimeDatabase& database = *new QMimeDatabase;
  const QString name = QStringLiteral("x") + QString::fromStdWString(extension);
  for (const QMimeType& type : database.mimeTypesForFileName(name)) types.push_back(type.name().toStdWString());
  return types;
}

std::wstring default_application(const std::wstring& mime_type, ListProblem* problem) {
  const std::string type = wstring_to_utf8(mime_type);
  for (const MimeappsList& list : mimeapps_lookup_order()) {
    const DefaultsFile file = read_defaults(list.path, type);
    // A list that cannot be read leaves the answer unknown; one the user may not read,
    // or the desktop cannot parse, is passed over, as the desktop's tools do.
    if (file.ignored) continue;
    if (!file.problem.empty() && file.error != EACCES) {
      if (problem) *problem = file.problem;
      return {};
    }
    for (const std::string& id : file.ids)
      if (desktop_entry_exists(id)) return utf8_to_wstring(id);
  }
  return {};
}

namespace {

struct Change {
  DefaultsFile file;
  std::vector<std::string> ids;
};

// Every list is checked before any is written, so that a list left alone does not leave
// the others half changed.
bool apply(std::vector<Change>& changes, const std::string& type, ListProblem* problem) {
  for (Change& change : changes) {
    if (!change.file.problem.empty()) {
      if (problem) *problem = change.file.problem;
      SetLastError(ERROR_ACCESS_DENIED);
      return false;
    }
  }
  for (Change& change : changes) {
    if (!write_defaults(change.file, type, change.ids)) {
      if (problem) *problem = change.file.problem;
      return false;
    }
  }
  return true;
}

// The lists of this user that a change of `type` reads: the desktop's own first.
std::vector<std::pair<MimeappsList, DefaultsFile>> user_lists(const std::string& type) {
  std::vector<std::pair<MimeappsList, DefaultsFile>> lists;
  for (const MimeappsList& list : mimeapps_lookup_order())
    if (list.in_user_config) lists.push_back({list, read_defaults(list.path, type)});
  return lists;
}

}  // namespace

bool set_default_application(const std::wstring& mime_type, const std::wstring& desktop_id, ListProblem* problem) {
  const std::string type = wstring_to_utf8(mime_type), id = wstring_to_utf8(desktop_id);
  if (default_application(mime_type) == desktop_id) return true;
  std::vector<Change> changes;
  for (auto& [list, file] : user_lists(type)) {
    // A desktop's own list that the desktop passes over changes nothing of the answer.
    if (list.desktop_specific && file.ignored) continue;
    // A desktop's own list is changed only where it names another default for the type:
    // it is looked up before mimeapps.list.
    if (list.desktop_specific && file.problem.empty() && (file.ids.empty() || file.ids.front() == id)) continue;
    if (!list.desktop_specific && file.problem.empty() && !file.ids.empty() && file.ids.front() == id) continue;
    std::vector<std::string> ids{id};
    for (const std::string& other : file.ids)
      if (other != id) ids.push_back(other);
    may_write(file, list.path);
    changes.push_back({file, ids});
  }
  return apply(changes, type, problem);
}

bool remove_default_application(const std::wstring& mime_type, const std::wstring& desktop_id, ListProblem* problem) {
  const std::string type = wstring_to_utf8(mime_type), id = wstring_to_utf8(desktop_id);
  std::vector<Change> changes;
  for (auto& [list, file] : user_lists(type)) {
    std::vector<std::string> ids;
    for (const std::string& other : file.ids)
      if (other != id) ids.push_back(other);
    if (file.problem.empty() && ids.size() == file.ids.size()) continue;
    may_write(file, list.path);
    changes.push_back({file, ids});
  }
  return apply(changes, type, problem);
}

bool write_application_entry(const ApplicationEntry& entry, std::string* path) {
  const std::string data = known_folder_utf8(CSIDL_LOCAL_APPDATA);
  const std::string file = data + "/applications/" + wstring_to_utf8(entry.id);
  if (path) *path = file;
  if (data.empty() || !make_folders(data + "/applications")) return false;
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + entry_string(wstring_to_utf8(entry.name)) + "\n";
  text += "Exec=" + entry_string(exec_argument(wstring_to_utf8(entry.program))) + " %F\n";
  if (!entry.icon.empty()) text += "Icon=" + entry_string(wstring_to_utf8(entry.icon)) + "\n";
  text += "Terminal=false\n";
  if (!entry.categories.empty()) text += "Categories=" + entry_string(wstring_to_utf8(entry.categories)) + "\n";
  std::string types;
  for (const std::wstring& type : entry.mime_types) types += wstring_to_utf8(type) + ";";
  if (!types.empty()) text += "MimeType=" + entry_string(types) + "\n";
  return write_file(file, text);
}

bool write_mime_package(const std::wstring& package, const std::vector<MimeTypeDeclaration>& types) {
  const std::string data = known_folder_utf8(CSIDL_LOCAL_APPDATA);
  if (data.empty() || types.empty()) return !data.empty();
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  for (const MimeTypeDeclaration& type : types) {
    text += "  <mime-type type=\"" + xml_text(wstring_to_utf8(type.type)) + "\">\n";
    for (const auto& [language, comment] : type.comments) {
      text += "    <comment";
      if (!language.empty()) text += " xml:lang=\"" + xml_text(language) + "\"";
      text += ">" + xml_text(wstring_to_utf8(comment)) + "</comment>\n";
    }
    text += "    <glob pattern=\"" + xml_text(wstring_to_utf8(type.glob)) + "\"/>\n  </mime-type>\n";
  }
  text += "</mime-info>\n";
  const std::string mime = data + "/mime";
  const std::string path = mime + "/packages/" + wstring_to_utf8(package) + ".xml";
  std::string old;
  if (read_file(path, &old) && old == text) return true;
  if (!make_folders(mime + "/packages") || !write_file(path, text)) return false;
  run_tool("update-mime-database", {mime});
  return true;
}

}  // namespace win32
