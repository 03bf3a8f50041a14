// Archives made member by member, so that a test can hold anything an archive may
// carry: paths leaving the folder, links, devices, another format.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace test_archive {

struct Member {
  enum Kind { file, folder, symlink, hardlink, fifo };
  std::string path;
  Kind kind = file;
  std::string content;  // a file's bytes, or a link's target
  int mode = 0644;
};

inline Member file(const std::string& path, const std::string& content = "x", int mode = 0644) {
  return {path, Member::file, content, mode};
}
inline Member folder(const std::string& path) { return {path, Member::folder, "", 0755}; }
inline Member soft_link(const std::string& path, const std::string& target) {
  return {path, Member::symlink, target, 0777};
}
inline Member hard_link(const std::string& path, const std::string& target) {
  return {path, Member::hardlink, target, 0644};
}
inline Member fifo(const std::string& path) { return {path, Member::fifo, "", 0644}; }

enum class Format { tar_gz, tar_xz, zip, tar };

// Writes the members to `path`; false when libarchive refused something.
inline bool write(const std::string& path, const std::vector<Member>& members, Format format = Format::tar_gz) {
  archive* a = archive_write_new();
  if (format == Format::zip) {
    archive_write_set_format_zip(a);
  } else {
    archive_write_set_format_pax_restricted(a);
    if (format == Format::tar_gz) archive_write_add_filter_gzip(a);
    else if (format == Format::tar_xz) archive_write_add_filter_xz(a);
  }
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
  for (const Member& m : members) {
    if (!ok) break;
    archive_entry* e = archive_entry_new();
    archive_entry_set_pathname(e, m.path.c_str());
    archive_entry_set_perm(e, static_cast<mode_t>(m.mode));
    switch (m.kind) {
      case Member::file:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_size(e, static_cast<la_int64_t>(m.content.size()));
        break;
      case Member::folder: archive_entry_set_filetype(e, AE_IFDIR); break;
      case Member::symlink:
        archive_entry_set_filetype(e, AE_IFLNK);
        archive_entry_set_symlink(e, m.content.c_str());
        break;
      case Member::hardlink:
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_hardlink(e, m.content.c_str());
        break;
      case Member::fifo: archive_entry_set_filetype(e, AE_IFIFO); break;
    }
    ok = archive_write_header(a, e) == ARCHIVE_OK;
    if (ok && m.kind == Member::file && !m.content.empty())
      ok = archive_write_data(a, m.content.data(), m.content.size()) == static_cast<la_ssize_t>(m.content.size());
    archive_entry_free(e);
  }
  if (archive_write_close(a) != ARCHIVE_OK) ok = false;
  archive_write_free(a);
  return ok;
}

// `bytes` as one gzip stream, such as a tar made by hand.
inline bool write_gzip(const std::string& path, const std::string& bytes) {
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  archive_write_add_filter_gzip(a);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK && archive_write_header(a, e) == ARCHIVE_OK &&
            archive_write_data(a, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size());
  archive_entry_free(e);
  if (archive_write_close(a) != ARCHIVE_OK) ok = false;
  archive_write_free(a);
  return ok;
}

}  // namespace test_archive
