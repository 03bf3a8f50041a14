// Read and written with libarchive, which knows tar (gzip, xz) and zip: the one reader of
// the archive, whatever other tools would make of the same bytes.
#include "updater/update_archive.h"

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "updater/archive_tree.h"
#include "updater/staged_tree.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>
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


// The bound on what an archive may unpack to. A release unpacks to about three times its
// archive, and well packing data files may reach tens; deflate alone can reach a
// thousand. So at most 100 times the archive, and never over 2 GiB, which no release
// comes near.
long long most_unpacked_bytes(long long packed) { return std::min(packed * 100, 2LL << 30); }

// Members go where they are named below the staging folder, never through a link, never
// over what is there; permissions as given, less set-id bits and the umask; no owner.
archive* disk_writer() {
  archive* writer = archive_write_disk_new();
  archive_write_disk_set_options(writer, ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                             ARCHIVE_EXTRACT_NO_OVERWRITE);
  return writer;
}

// Copies one member's data, which must reach the size it declared (a member that stops
// short is a broken program file); false past `room` bytes or on any failure.
bool copy_data(archive* reader, archive* writer, la_int64_t declared, long long& room) {
  la_int64_t end = 0;
  for (;;) {
    const void* block = nullptr;
    size_t size = 0;
    la_int64_t offset = 0;
    const int rc = archive_read_data_block(reader, &block, &size, &offset);
    if (rc == ARCHIVE_EOF) return end == declared;
    if (rc != ARCHIVE_OK) return false;
    if (static_cast<long long>(size) > room || offset < 0 || offset > declared ||
        static_cast<la_int64_t>(size) > declared - offset)
      return false;
    room -= static_cast<long long>(size);
    end = std::max(end, offset + static_cast<la_int64_t>(size));
    if (archive_write_data_block(writer, block, size, offset) != ARCHIVE_OK) return false;
  }
}

// The folder, not the archive: the disk is full or the folder cannot be written.
bool is_disk_fault(int error) {
  return error == ENOSPC || error == EDQUOT || error == EACCES || error == EPERM || error == EROFS || error == EIO;
}

}  // namespace

bool is_kept_name(const std::string& name) {
  static const char* const kept[] = {"Sorvelin.ini", "Sorvelin.db",  "Sorvelin.db-wal", "Sorvelin.db-shm",
                                     "Sorvelin.db-journal", "downloads", "installed.txt", "update.sh",
                                     "update_temp", "update_old", "update-not-applied.txt",
                                     "update-not-applied.tmp"};
  for (const char* k : kept)
    if (name == k) return true;
  return false;
}

StagedUpdate stage_update_archive(const std::wstring& archive_path, const std::vector<std::string>& program_files,
                                  const std::string& staging) {
  StagedUpdate result;
  const long long packed = archive_bytes(archive_path);
  if (packed <= 0) return result;
  const long long most_unpacked = most_unpacked_bytes(packed);
  std::error_code error;
  if (!std::filesystem::create_directory(staging, error) || error) {
    result.disk_failed = true;
    return result;
  }
  // Written below its real path: the secure options refuse any link on the way, and
  // the folders above it are none of the archive's business.
  const std::string base = std::filesystem::canonical(staging, error).string();
  if (error) {
    result.disk_failed = true;
    return result;
  }

  archive* reader = archive_read_new();
  archive_read_support_filter_all(reader);
  archive_read_support_format_tar(reader);
  archive_read_support_format_gnutar(reader);
  // From the central directory: a zip without its end record is no zip at all.
  archive_read_support_format_zip_seekable(reader);
  const std::string path = win32::wstring_to_utf8(archive_path);
  if (archive_read_open_filename(reader, path.c_str(), 65536) != ARCHIVE_OK) {
    archive_read_free(reader);
    return result;
  }
  archive* writer = disk_writer();
  ArchiveTree tree;
  long long declared = 0, room = most_unpacked, members_end = 0;
  bool sound = true, zip = false;
  archive_entry* entry = nullptr;
  int rc;
  while (sound && (rc = archive_read_next_header(reader, &entry)) == ARCHIVE_OK) {
    zip = (archive_format(reader) & ARCHIVE_FORMAT_BASE_MASK) == ARCHIVE_FORMAT_ZIP;
    const char* raw = archive_entry_pathname(entry);
    std::string name;
    if (!raw || !inside_path(raw, name)) {
      sound = false;
      break;
    }
    const la_int64_t size = archive_entry_size(entry);
    if (!archive_entry_size_is_set(entry) || size < 0 || size > most_unpacked - declared) {
      sound = false;
      break;
    }
    declared += size;
    const mode_t type = archive_entry_filetype(entry);
    if (archive_entry_hardlink(entry)) {
      // One file under many names, each copied whole where it is put in place: no
      // release needs one.
      sound = false;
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
    if (sound && !name.empty()) {
      const std::string target = base + "/" + name;
      archive_entry_set_pathname(entry, target.c_str());
      archive_entry_set_perm(entry, archive_entry_perm(entry) & 0777);  // no set-id or sticky bits
      sound = archive_write_header(writer, entry) == ARCHIVE_OK &&
              (type != AE_IFREG || copy_data(reader, writer, size, room)) && archive_write_finish_entry(writer) == ARCHIVE_OK;
      if (!sound && is_disk_fault(archive_errno(writer))) result.disk_failed = true;
    }
    if (sound && archive_read_data_skip(reader) != ARCHIVE_OK) sound = false;  // a cut archive ends here
    members_end = archive_filter_bytes(reader, 0);
  }
  if (sound && rc != ARCHIVE_EOF) sound = false;
  // Folders' permissions and times are set at the close.
  if (archive_write_close(writer) != ARCHIVE_OK) {
    if (sound && is_disk_fault(archive_errno(writer))) result.disk_failed = true;
    sound = false;
  }
  archive_write_free(writer);
  archive_read_free(reader);
  if (!sound) return result;
  if (!zip && !tar_ends_whole(path, members_end)) return result;
  std::string root;
  if (!check_staged_tree(base, program_files, most_unpacked, root)) return result;
  result.root = root;
  result.usable = true;
  return result;
}
