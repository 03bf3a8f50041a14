// Read with libarchive, which knows tar (gzip, xz) and zip, without unpacking a byte.
#include "updater/update_archive.h"

#include "platform/win32/win32_system.h"

#include <archive.h>
#include <archive_entry.h>

#include <set>
#include <vector>

namespace {

std::vector<std::string> components(const std::string& path) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = end + 1;
  }
  return out;
}

// The member's path without "./" and trailing slashes; false when it would leave the
// unpack folder.
bool inside_path(const std::string& raw, std::string& clean) {
  if (raw.empty() || raw[0] == '/') return false;
  clean.clear();
  for (const std::string& part : components(raw)) {
    if (part == "..") return false;
    clean += clean.empty() ? part : "/" + part;
  }
  return true;
}

// A link's target, from the folder of the link, stays inside.
bool link_stays_inside(const std::string& link_path, const std::string& target) {
  if (target.empty() || target[0] == '/') return false;
  long depth = static_cast<long>(components(link_path).size()) - 1;
  for (const std::string& part : components(target)) {
    depth += part == ".." ? -1 : 1;
    if (depth < 0) return false;
  }
  return true;
}

}  // namespace

ArchiveCheck check_update_archive(const std::wstring& archive_path, const std::string& executable_name) {
  ArchiveCheck result;
  archive* reader = archive_read_new();
  archive_read_support_filter_all(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_format_gnutar(reader);
  archive_read_support_format_zip(reader);
  const std::string path = win32::wstring_to_utf8(archive_path);
  if (archive_read_open_filename(reader, path.c_str(), 65536) != ARCHIVE_OK) {
    archive_read_free(reader);
    return result;
  }
  std::set<std::string> files, links;
  std::vector<std::string> names;
  bool sound = true;
  archive_entry* entry = nullptr;
  int rc;
  while (sound && (rc = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    result.zip = (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    const char* raw = archive_entry_pathname(entry);
    std::string name;
    if (!raw || !inside_path(raw, name)) {
      sound = false;
      break;
    }
    const mode_t type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      std::string target;
      sound = inside_path(hard, target) && !target.empty();
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      sound = target && link_stays_inside(name, target);
      links.insert(name);
    } else if (type == AE_IFREG) {
      files.insert(name);
    } else if (type != AE_IFDIR) {
      sound = false;  // devices, pipes and sockets have no place in a program's folder
    }
    if (name.empty()) continue;
    names.push_back(name);
    if (archive_read_data_skip(reader) != ARCHIVE_OK) sound = false;  // a cut archive ends here
  }
  if (sound && rc != ARCHIVE_EOF) sound = false;
  archive_read_free(reader);
  if (!sound || names.empty()) return result;
  // Nothing may be written through a link the archive itself made.
  for (const std::string& name : names)
    for (size_t slash = name.find('/'); slash != std::string::npos; slash = name.find('/', slash + 1))
      if (links.count(name.substr(0, slash))) return result;

  if (files.count(executable_name)) {
    result.usable = true;
    return result;
  }
  // Or everything in one folder, the program at its top.
  const std::string top = components(names[0])[0];
  for (const std::string& name : names)
    if (components(name)[0] != top) return result;
  if (files.count(top + "/" + executable_name)) {
    result.root = top + "/";
    result.usable = true;
  }
  return result;
}
