/*
 * Judges the unpacked update as it lies on disk, never following a link, before anything is put in
 * place. find_root locates the program at the top of staging or inside its single folder, and
 * remove_kept_names deletes the user's own names there. check_staged_tree then walks the whole
 * tree, feeding each folder, regular file and link into an ArchiveTree and counting file bytes
 * against the limit. Only after the walk are the links and program files judged, and then each
 * program file gets its owner's execute bit. Any failure returns false at once, with root left
 * empty.
 */
#include "updater/staged_tree.h"

#include "updater/archive_tree.h"
#include "updater/update_archive.h"

#include <filesystem>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// Links are not followed: a link to a file is not a file here.
fs::file_type type_of(const std::string& path) {
  // An error reads as not_found, so a path that cannot be examined is neither file nor folder and
  // is refused by the callers.
  std::error_code error;
  const fs::file_status status = fs::symlink_status(path, error);
  return error ? fs::file_type::not_found : status.type();
}

bool is_regular(const std::string& path) { return type_of(path) == fs::file_type::regular; }

bool is_real_folder(const std::string& path) { return type_of(path) == fs::file_type::directory; }

// The program at the top, or everything in one folder with the program at its top.
bool find_root(const std::string& staging, const std::string& executable_name, std::string& root) {
  // Either the program lies directly in staging, giving root "", or staging holds exactly one
  // entry, a real folder with the program in it: "pkg/" holding pkg/prog gives root "pkg/".
  if (is_regular(staging + "/" + executable_name)) {
    root.clear();
    return true;
  }
  std::error_code error;
  fs::directory_iterator entries(staging, error), end;
  if (error || entries == end) return false;
  const std::string top = entries->path().filename().string();
  if (entries.increment(error) != end || error) return false;
  if (!is_real_folder(staging + "/" + top) || !is_regular(staging + "/" + top + "/" + executable_name)) return false;
  root = top + "/";
  return true;
}

// Matches are gathered first and removed afterwards, so nothing is deleted while the iterator
// still walks the folder.
bool remove_kept_names(const std::string& folder) {
  std::error_code error;
  std::vector<fs::path> kept;
  for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
    if (is_kept_name(entry->path().filename().string())) kept.push_back(entry->path());
  if (error) return false;
  for (const fs::path& path : kept) {
    fs::remove_all(path, error);  // a link goes, not what it names
    if (error) return false;
  }
  return true;
}

// Only the file checked: the staging folder is the program's own, and the program in
// it was just found to be a regular file, not a link.
bool make_runnable(const std::string& path) {
  if (!is_regular(path)) return false;
  std::error_code error;
  fs::permissions(path, fs::perms::owner_exec, fs::perm_options::add, error);
  return !error;
}

}  // namespace

bool check_staged_tree(const std::string& staging, const std::vector<std::string>& program_files,
                       long long most_bytes, std::string& root) {
  root.clear();
  std::string found;
  if (program_files.empty() || !find_root(staging, program_files.front(), found)) return false;
  const std::string program_folder = found.empty() ? staging : staging + "/" + found.substr(0, found.size() - 1);
  if (!remove_kept_names(program_folder)) return false;

  ArchiveTree tree;
  long long bytes = 0;
  std::error_code error;
  // With no options the walk does not descend through a link to a folder; the link itself is met
  // and judged as a link.
  fs::recursive_directory_iterator entry(staging, fs::directory_options::none, error), end;
  for (; !error && entry != end; entry.increment(error)) {
    const std::string path = entry->path().string();
    // For staging "/p/update_temp", the path "/p/update_temp/lib/a.so" gives "lib/a.so".
    const std::string name = path.substr(staging.size() + 1);
    const fs::file_type type = type_of(path);
    bool placed = false;
    if (type == fs::file_type::directory) {
      placed = add_archive_folder(tree, name);
    } else if (type == fs::file_type::regular) {
      const auto size = fs::file_size(entry->path(), error);
      // most_bytes - bytes is the room left and never negative, so the comparison cannot wrap.
      if (error || size > static_cast<unsigned long long>(most_bytes - bytes)) return false;
      bytes += static_cast<long long>(size);
      placed = add_archive_file(tree, name);
    } else if (type == fs::file_type::symlink) {
      const fs::path target = fs::read_symlink(entry->path(), error);
      placed = !error && add_found_symlink(tree, name, target.string());
    }
    if (!placed) return false;  // devices, pipes and sockets too
  }
  if (error) return false;
  if (!archive_links_stay_inside(tree, found)) return false;
  // Every program file is checked before any is made runnable.
  for (const std::string& name : program_files)
    if (!is_archive_file(tree, found + name)) return false;
  for (const std::string& name : program_files)
    if (!make_runnable(program_folder + "/" + name)) return false;
  root = found;
  return true;
}
