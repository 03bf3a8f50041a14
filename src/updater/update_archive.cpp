// Read with libarchive, which knows tar (gzip, xz) and zip, without unpacking a byte.
#include "updater/update_archive.h"

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "updater/archive_tree.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {


// The member's path without "./" and trailing slashes; false when it would leave the
// unpack folder.
bool inside_path(const std::string& raw, std::string& clean) {
  if (raw.empty() || raw[0] == '/') return false;
  clean.clear();
  for (const std::string& part : archive_path_parts(raw)) {
    if (part == "..") return false;
    clean += clean.empty() ? part : "/" + part;
  }
  return true;
}

// The size of the archive file; -1 when it is not a regular file.
long long archive_bytes(const std::wstring& path) {
  std::FILE* file = win32::open_regular_file(path);
  if (!file) return -1;
  const long long size = fseeko(file, 0, SEEK_END) == 0 ? ftello(file) : -1;
  std::fclose(file);
  return size;
}

// What a tar holds past its last member (at `members_end` of the unpacked stream) is its
// end marker, two zero blocks and zeros to the end of the record, and the compressed
// stream ends whole. libarchive and tar both take an archive cut at a member boundary.
bool tar_ends_whole(const std::string& path, long long members_end) {
  archive* reader = archive_read_new();
  archive_read_support_filter_all(reader);
  archive_read_support_format_raw(reader);
  archive_entry* entry = nullptr;
  bool whole = archive_read_open_filename(reader, path.c_str(), 65536) == ARCHIVE_OK &&
               archive_read_next_header(reader, &entry) == ARCHIVE_OK;
  long long at = 0, zeros = 0;
  char buffer[65536];
  while (whole) {
    const la_ssize_t n = archive_read_data(reader, buffer, sizeof buffer);
    if (n <= 0) {
      whole = n == 0;
      break;
    }
    for (long long i = std::max(members_end - at, 0LL); i < n; ++i, ++zeros)
      if (buffer[i] != 0) whole = false;
    at += n;
  }
  archive_read_free(reader);
  return whole && zeros >= 1024;
}

}  // namespace

ArchiveCheck check_update_archive(const std::wstring& archive_path, const std::string& executable_name) {
  ArchiveCheck result;
  const long long packed = archive_bytes(archive_path);
  if (packed <= 0) return result;
  // A release unpacks to about three times its archive, and well packing data files may
  // reach tens; deflate alone can reach a thousand. So at most 100 times the archive,
  // and never over 2 GiB, which no release comes near.
  const long long most_unpacked = std::min(packed * 100, 2LL << 30);

  archive* reader = archive_read_new();
  archive_read_support_filter_all(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_format_gnutar(reader);
  // From the central directory, as python's zipfile reads it: a zip without its end
  // record is no zip at all.
  archive_read_support_format_zip_seekable(reader);
  const std::string path = win32::wstring_to_utf8(archive_path);
  if (archive_read_open_filename(reader, path.c_str(), 65536) != ARCHIVE_OK) {
    archive_read_free(reader);
    return result;
  }
  ArchiveTree tree;
  std::vector<std::string> names;
  long long unpacked = 0, members_end = 0;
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
    const la_int64_t size = archive_entry_size(entry);
    if (!archive_entry_size_is_set(entry) || size < 0 || size > most_unpacked - unpacked) {
      sound = false;
      break;
    }
    unpacked += size;
    const mode_t type = archive_entry_filetype(entry);
    if (const char* hard = archive_entry_hardlink(entry)) {
      std::string target;
      sound = inside_path(hard, target) && add_archive_hard_link(tree, name, target);
    } else if (type == AE_IFLNK) {
      const char* target = archive_entry_symlink(entry);
      sound = target && add_archive_symlink(tree, name, target);
    } else if (type == AE_IFREG) {
      sound = add_archive_file(tree, name);
    } else if (type == AE_IFDIR) {
      sound = add_archive_folder(tree, name);
    } else {
      sound = false;  // devices, pipes and sockets have no place in a program's folder
    }
    if (archive_read_data_skip(reader) != ARCHIVE_OK) sound = false;  // a cut archive ends here
    members_end = archive_filter_bytes(reader, 0);
    if (!name.empty()) names.push_back(name);
  }
  if (sound && rc != ARCHIVE_EOF) sound = false;
  archive_read_free(reader);
  if (!sound || names.empty()) return result;

  std::string root;
  if (!is_archive_file(tree, executable_name)) {
    // Or everything in one folder, the program at its top.
    const std::string top = archive_path_parts(names[0])[0];
    for (const std::string& name : names)
      if (archive_path_parts(name)[0] != top) return result;
    if (!is_archive_file(tree, top + "/" + executable_name)) return result;
    root = top + "/";
  }
  if (!archive_links_stay_inside(tree, root)) return result;
  if (!result.zip && !tar_ends_whole(path, members_end)) return result;
  result.root = root;
  result.usable = true;
  return result;
}
