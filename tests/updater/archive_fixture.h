// Archives made member by member, so that a test can hold anything an archive may
// carry: paths leaving the folder, links, devices, another format.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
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

// A tar written byte by byte, for records that no archiver writes on purpose: GNU long
// names ('L') and link targets ('K'), pax headers ('x', and global 'g') in any order.
struct RawRecord {
  char type = '0';
  std::string name;
  std::string link;
  std::string data;
  int mode = 0644;
};

inline RawRecord raw_file(const std::string& name, const std::string& data = "x", int mode = 0644) {
  return {'0', name, "", data, mode};
}
inline RawRecord raw_symlink(const std::string& name, const std::string& target) { return {'2', name, target, "", 0777}; }
inline RawRecord raw_hard_link(const std::string& name, const std::string& target) { return {'1', name, target, "", 0644}; }
// 'L' or 'K': the next header's name or link target, whatever that header says.
inline RawRecord gnu_long(char type, const std::string& text) { return {type, "././@LongLink", "", text + '\0', 0644}; }
// 'x' (for the next header) or 'g' (for all that follow): "key=value" records.
inline RawRecord pax(char type, const std::vector<std::pair<std::string, std::string>>& values) {
  std::string data;
  for (const auto& [key, value] : values) {
    const std::string body = " " + key + "=" + value + "\n";
    size_t length = body.size() + 1;
    while (std::to_string(length).size() + body.size() != length) ++length;
    data += std::to_string(length) + body;
  }
  return {type, type == 'g' ? "pax_global_header" : "PaxHeaders/x", "", data, 0644};
}

inline std::string raw_tar(const std::vector<RawRecord>& records) {
  std::string out;
  const auto octal = [](char* field, size_t width, unsigned long long value) {
    std::snprintf(field, width, "%0*llo", static_cast<int>(width - 1), value);
  };
  for (const RawRecord& r : records) {
    char h[512] = {};
    std::memcpy(h, r.name.data(), std::min<size_t>(r.name.size(), 100));
    octal(h + 100, 8, static_cast<unsigned>(r.mode));
    octal(h + 108, 8, 0);
    octal(h + 116, 8, 0);
    octal(h + 124, 12, r.data.size());
    octal(h + 136, 12, 1700000000);
    h[156] = r.type;
    std::memcpy(h + 157, r.link.data(), std::min<size_t>(r.link.size(), 100));
    std::memcpy(h + 257, "ustar\0" "00", 8);
    std::memset(h + 148, ' ', 8);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    std::snprintf(h + 148, 8, "%06o", sum);
    out.append(h, 512);
    out += r.data;
    out.append((512 - r.data.size() % 512) % 512, '\0');
  }
  out.append(1024, '\0');
  out.append((10240 - out.size() % 10240) % 10240, '\0');  // a whole record, as tar writes
  return out;
}

}  // namespace test_archive
