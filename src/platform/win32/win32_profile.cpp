// INI files: parsed into lines kept byte for byte, so that a write changes only the
// line it means and leaves comments and lines we do not understand alone.
#include "platform/win32/win32_profile.h"

#include "platform/win32/win32_files.h"
#include "platform/win32/win32_system.h"
#include "platform/posix/owner_checks.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>
#include <vector>

namespace {

// Where the sections start, so that a write finds its section without a walk over
// the whole file: a save of many keys into a file of a million lines stays linear.
struct SectionIndex {
  bool built = false;
  std::vector<size_t> headers;  // every header's line, in order
  // Folded name, as UTF-8 (most fit in the string itself) -> the first and the last
  // place in `headers` of a section of that name; `next_same` links each place to the
  // next of the same name (SIZE_MAX: none), so that a name costs one entry.
  std::unordered_map<std::string, std::pair<size_t, size_t>> by_name;
  std::vector<size_t> next_same;
};

struct IniFile {
  std::vector<std::string> lines;  // UTF-8, without line ends
  bool utf8_bom = false;
  bool utf16 = false;
  bool crlf = false;
  bool final_newline = true;
  SectionIndex sections;  // kept up to date by every change of `lines` once built
};

// A file's lines with an index of the keys of each section read, made when a read
// first asks for the section: a play list of a thousand entries is a thousand
// look-ups, none of them a walk over it, and a section nobody reads costs nothing.
struct ParsedFile {
  IniFile ini;
  // Header line of the first section of a name -> folded key -> its first line there.
  // Made and read with g_profile_mutex held.
  mutable std::unordered_map<size_t, std::unordered_map<std::wstring, size_t>> keys;
};
using Parsed = std::shared_ptr<const ParsedFile>;

struct CachedFile {
  dev_t device;
  ino_t inode;
  timespec modified;
  off_t size;
  Parsed parsed;
};

// Never destroyed: a save may still run while the process exits.
OwnedMutex& g_profile_mutex = *new OwnedMutex;
std::map<std::string, CachedFile>& g_profile_cache = *new std::map<std::string, CachedFile>;
// Files inside a batch, with how deep; their changed images wait for the batch's end.
// A batch's writes change its image in place and index its values only when a read
// asks: the writes of a save of many keys over a long file cost no walk each.
struct BatchImage {
  std::shared_ptr<ParsedFile> parsed;
  bool indexed = false;
  bool changed = false;  // only a changed image is written at the batch's end
  std::optional<CachedFile> taken;  // the cache's entry the image was taken from
};
std::map<std::string, int>& g_batch_depth = *new std::map<std::string, int>;
std::map<std::string, BatchImage>& g_batched_images = *new std::map<std::string, BatchImage>;
// The first failure of a write inside a batch, told at the batch's end.
std::map<std::string, DWORD>& g_batch_errors = *new std::map<std::string, DWORD>;

// A write that failed inside a batch: the batch fails too. Returns FALSE for the write.
BOOL batch_write_failed(const std::string& path) {
  if (g_batch_depth.count(path)) g_batch_errors.emplace(path, GetLastError());
  return FALSE;
}

// How long an unlocked temporary file must have been left before a start removes it;
// covers the moment between its creation and its lock.
constexpr time_t kStaleTemporarySeconds = 2;

// "folder/" and ".name." of the temporary files written beside `path`.
std::pair<std::string, std::string> temporary_prefix(const std::string& path) {
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return {folder, "." + name + "."};
}

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

std::wstring trim(const std::wstring& text) {
  size_t begin = 0, end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

std::wstring strip_quotes(const std::wstring& value) {
  if (value.size() >= 2 && (value.front() == L'"' || value.front() == L'\'') &&
      value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

bool same_name(const std::wstring& a, const std::wstring& b) {
  return a.size() == b.size() && win32::fold_case(a) == win32::fold_case(b);
}

enum class LineKind { Blank, Comment, Section, Key, Other };

struct Line {
  LineKind kind = LineKind::Other;
  std::wstring name;   // section or key
  std::wstring value;  // keys: trimmed, one pair of quotes removed
};

// Lines that are not UTF-8 come from files written in the Western code page, as the
// profile calls on Windows read them.
std::wstring decode_line(const std::string& raw) {
  const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, raw.data(), int(raw.size()), nullptr, 0);
  if (n > 0 || raw.empty()) return win32::utf8_to_wstring(raw);
  const int wide = MultiByteToWideChar(CP_WINDOWS_1252, 0, raw.data(), int(raw.size()), nullptr, 0);
  std::wstring text(size_t(wide > 0 ? wide : 0), L'\0');
  if (wide > 0) MultiByteToWideChar(CP_WINDOWS_1252, 0, raw.data(), int(raw.size()), text.data(), wide);
  return text;
}

Line classify(const std::string& raw) {
  Line line;
  const std::wstring text = trim(decode_line(raw));
  if (text.empty()) {
    line.kind = LineKind::Blank;
  } else if (text[0] == L';' || text[0] == L'#') {
    line.kind = LineKind::Comment;
  } else if (text[0] == L'[') {
    const size_t close = text.find(L']');
    if (close != std::wstring::npos) {
      line.kind = LineKind::Section;
      line.name = trim(text.substr(1, close - 1));
    }
  } else {
    const size_t equals = text.find(L'=');
    if (equals != std::wstring::npos) {
      line.kind = LineKind::Key;
      line.name = trim(text.substr(0, equals));
      line.value = strip_quotes(trim(text.substr(equals + 1)));
    }
  }
  return line;
}

// A section: its header line and the line after its last one.
struct SectionRange {
  size_t header;
  size_t end;
};

// Only a line whose first byte after blanks is '[' can be a section header, in UTF-8
// and in the Western code page alike.
bool may_be_section(const std::string& raw) {
  for (char c : raw) {
    if (c == ' ' || c == '\t') continue;
    return c == '[';
  }
  return false;
}

void add_section_header(SectionIndex& index, const std::string& folded_name, size_t line) {
  const size_t place = index.headers.size();
  index.headers.push_back(line);
  index.next_same.push_back(SIZE_MAX);
  const auto [named, added] = index.by_name.try_emplace(folded_name, place, place);
  if (added) return;
  index.next_same[named->second.second] = place;
  named->second.second = place;
}

void build_section_index(IniFile& ini) {
  SectionIndex& index = ini.sections;
  index = SectionIndex{};
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (!may_be_section(ini.lines[i])) continue;
    const Line line = classify(ini.lines[i]);
    if (line.kind != LineKind::Section) continue;
    add_section_header(index, win32::wstring_to_utf8(win32::fold_case(line.name)), i);
  }
  index.built = true;
}

// Lines inserted (or removed, `delta` negative) at `position`: the headers after it move.
void shift_sections(IniFile& ini, size_t position, long delta) {
  if (!ini.sections.built) return;
  std::vector<size_t>& headers = ini.sections.headers;
  for (auto it = std::lower_bound(headers.begin(), headers.end(), position); it != headers.end(); ++it)
    *it = size_t(long(*it) + delta);
}

std::vector<SectionRange> find_sections(const IniFile& ini, const std::wstring& name) {
  std::vector<SectionRange> found;
  if (ini.sections.built) {
    const SectionIndex& index = ini.sections;
    const auto named = index.by_name.find(win32::wstring_to_utf8(win32::fold_case(name)));
    if (named == index.by_name.end()) return found;
    for (size_t k = named->second.first; k != SIZE_MAX; k = index.next_same[k])
      found.push_back({index.headers[k], k + 1 < index.headers.size() ? index.headers[k + 1] : ini.lines.size()});
    return found;
  }
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    if (!may_be_section(ini.lines[i])) continue;
    const Line line = classify(ini.lines[i]);
    if (line.kind != LineKind::Section) continue;
    if (!found.empty() && found.back().end == SIZE_MAX) found.back().end = i;
    if (same_name(line.name, name)) found.push_back({i, SIZE_MAX});
  }
  if (!found.empty() && found.back().end == SIZE_MAX) found.back().end = ini.lines.size();
  return found;
}

Parsed make_parsed(IniFile ini) {
  auto parsed = std::make_shared<ParsedFile>();
  parsed->ini = std::move(ini);
  build_section_index(parsed->ini);
  return parsed;
}

// The first section of the name and the first key of the name in it count. Call with
// g_profile_mutex held.
std::optional<std::wstring> find_value(const ParsedFile& parsed, const std::wstring& section,
                                       const std::wstring& key) {
  SORVELIN_EXPECT_HELD(g_profile_mutex);
  const std::vector<SectionRange> sections = find_sections(parsed.ini, section);
  if (sections.empty()) return std::nullopt;
  const SectionRange& first = sections[0];
  const auto [keys, made] = parsed.keys.try_emplace(first.header);
  if (made)
    for (size_t i = first.header + 1; i < first.end; ++i) {
      const Line line = classify(parsed.ini.lines[i]);
      if (line.kind == LineKind::Key) keys->second.emplace(win32::fold_case(line.name), i);
    }
  const auto found = keys->second.find(win32::fold_case(key));
  if (found == keys->second.end()) return std::nullopt;
  return classify(parsed.ini.lines[found->second]).value;
}

// Decodes the bytes of a file into lines.
IniFile parse(const std::string& bytes) {
  IniFile ini;
  std::string text;
  if (bytes.size() >= 2 && (unsigned char)bytes[0] == 0xFF && (unsigned char)bytes[1] == 0xFE) {
    ini.utf16 = true;
    std::u16string units;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      units.push_back(char16_t((unsigned char)bytes[i] | ((unsigned char)bytes[i + 1] << 8)));
    text = win32::wstring_to_utf8(win32::from_utf16(units.data(), units.size()));
  } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    ini.utf8_bom = true;
    text = bytes.substr(3);
  } else {
    text = bytes;
  }
  size_t start = 0;
  bool first = true;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      ini.lines.push_back(text.substr(start));
      ini.final_newline = false;
      break;
    }
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
      if (first) ini.crlf = true;
    }
    first = false;
    ini.lines.push_back(std::move(line));
    start = end + 1;
  }
  if (!ini.final_newline && !ini.lines.empty() && !ini.lines.back().empty() &&
      ini.lines.back().back() == '\r')
    ini.lines.back().pop_back();
  return ini;
}

std::string serialize(const IniFile& ini) {
  std::string text;
  const char* eol = ini.crlf ? "\r\n" : "\n";
  for (size_t i = 0; i < ini.lines.size(); ++i) {
    text += ini.lines[i];
    if (i + 1 < ini.lines.size() || ini.final_newline) text += eol;
  }
  if (ini.utf16) {
    const std::u16string units = win32::to_utf16(win32::utf8_to_wstring(text));
    std::string bytes = "\xFF\xFE";
    for (char16_t u : units) {
      bytes.push_back(char(u & 0xFF));
      bytes.push_back(char(u >> 8));
    }
    return bytes;
  }
  return ini.utf8_bom ? "\xEF\xBB\xBF" + text : text;
}

enum class LoadResult { Loaded, Missing, Failed };

// Reads `path` (cached by identity, time and size). Call with g_profile_mutex held.
LoadResult load(const std::string& path, Parsed& parsed) {
  SORVELIN_EXPECT_HELD(g_profile_mutex);
  const auto batched = g_batched_images.find(path);
  if (batched != g_batched_images.end()) {
    BatchImage& image = batched->second;
    if (!image.indexed) {
      // A reader may still hold the image it was given: it keeps that one.
      if (image.parsed.use_count() > 1) image.parsed = std::make_shared<ParsedFile>(*image.parsed);
      image.parsed->keys.clear();
      if (!image.parsed->ini.sections.built) build_section_index(image.parsed->ini);
      image.indexed = true;
    }
    parsed = image.parsed;
    return LoadResult::Loaded;
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    g_profile_cache.erase(path);
    if (errno == ENOENT) {
      parsed = std::make_shared<ParsedFile>();
      return LoadResult::Missing;
    }
    win32::set_last_error_from_errno(errno);
    return LoadResult::Failed;
  }
  if (S_ISDIR(st.st_mode)) {
    // A folder of that name: the stream would throw at its first read.
    SetLastError(ERROR_ACCESS_DENIED);
    return LoadResult::Failed;
  }
  auto it = g_profile_cache.find(path);
  if (it != g_profile_cache.end() && it->second.device == st.st_dev &&
      it->second.inode == st.st_ino && it->second.size == st.st_size &&
      it->second.modified.tv_sec == st.st_mtim.tv_sec &&
      it->second.modified.tv_nsec == st.st_mtim.tv_nsec) {
    parsed = it->second.parsed;
    return LoadResult::Loaded;
  }
  // A FIFO or a device is no settings file: opening one to read could wait for ever.
  const int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  struct stat opened;
  if (fd < 0 || fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
    if (fd >= 0) close(fd);
    if (fd >= 0 || !S_ISREG(st.st_mode)) SetLastError(ERROR_ACCESS_DENIED);
    else win32::set_last_error_from_errno(errno);
    return LoadResult::Failed;
  }
  std::string bytes;
  char chunk[65536];
  ssize_t n;
  while ((n = read(fd, chunk, sizeof chunk)) != 0) {
    if (n < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      close(fd);
      SetLastError(ERROR_GEN_FAILURE);
      return LoadResult::Failed;
    }
    bytes.append(chunk, size_t(n));
  }
  close(fd);
  parsed = make_parsed(parse(bytes));
  if (g_profile_cache.size() >= 32) g_profile_cache.clear();
  g_profile_cache[path] = CachedFile{st.st_dev, st.st_ino, st.st_mtim, st.st_size, parsed};
  return LoadResult::Loaded;
}

mode_t process_umask() {
  static const mode_t mask = [] {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("Umask:", 0) == 0) return mode_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    return mode_t(022);
  }();
  return mask;
}

// Writes the whole file beside the old one and renames it over it, so that a reader
// sees the old or the new file, never half of one. `saved`, when given, is the file
// as this save left it. Call with g_profile_mutex held.
bool save(const std::string& path, const IniFile& ini, std::optional<CachedFile>* saved = nullptr) {
  SORVELIN_EXPECT_HELD(g_profile_mutex);
  std::string target = path;
  struct stat st;
  bool exists = lstat(path.c_str(), &st) == 0;
  if (exists && S_ISLNK(st.st_mode)) {
    // Keep the link: write where it points.
    if (char* real = realpath(path.c_str(), nullptr)) {
      target = real;
      std::free(real);
    }
    exists = stat(target.c_str(), &st) == 0;
  }
  const auto [folder, prefix] = temporary_prefix(target);
  // The rename would replace a file made read-only, and root would write in a folder
  // made so: the user's choice stands, and the save fails as any other.
  for (const std::string& kept : {exists ? target : std::string(), folder.empty() ? std::string(".") : folder}) {
    if (kept.empty()) continue;
    if (const int refused = win32::write_refusal(win32::path_to_wstring(kept))) {
      win32::set_last_error_from_errno(refused);
      return false;
    }
  }
  std::string temp = folder + prefix + "XXXXXX";
  const int fd = mkstemp(temp.data());
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      SetLastError(ERROR_PATH_NOT_FOUND);
    } else {
      win32::set_last_error_from_errno(errno);
    }
    return false;
  }
  // Locked until it has its final name, so a start in another process can tell a
  // save under way from one that was killed.
  flock(fd, LOCK_EX);
  const std::string bytes = serialize(ini);
  int error = 0;
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    written += size_t(n);
  }
  if (!error) fchmod(fd, exists ? (st.st_mode & 07777) : (0666 & ~process_umask()));
  if (!error && fdatasync(fd) != 0) error = errno;
  // Taken before the rename: a stat of the name afterwards could find another writer's file.
  struct stat mine;
  if (saved) *saved = !error && fstat(fd, &mine) == 0
                              ? std::optional<CachedFile>(CachedFile{mine.st_dev, mine.st_ino, mine.st_mtim,
                                                                     mine.st_size, nullptr})
                              : std::nullopt;
  // The data is on disk once fdatasync succeeded; closing after the rename keeps the lock.
  if (!error && rename(temp.c_str(), target.c_str()) != 0) error = errno;
  close(fd);
  if (error) {
    unlink(temp.c_str());
    g_profile_cache.erase(path);
    win32::set_last_error_from_errno(error);
    return false;
  }
  // Read again at the next read: indexing a large file here would only slow the close.
  g_profile_cache.erase(path);
  return true;
}

// A value as written: never a line break, and quoted when reading would otherwise
// lose its surrounding blanks or its own enclosing quotes.
std::string encode_value(const std::wstring& value) {
  std::wstring v = value;
  for (wchar_t& c : v)
    if (c == L'\r' || c == L'\n') c = L' ';
  const bool needs_quotes =
      !v.empty() && (is_blank(v.front()) || is_blank(v.back()) ||
                     (v.size() >= 2 && (v.front() == L'"' || v.front() == L'\'') &&
                      v.back() == v.front()));
  if (needs_quotes) v = L"\"" + v + L"\"";
  return win32::wstring_to_utf8(v);
}

std::string one_line(const std::wstring& text) {
  std::wstring t = text;
  for (wchar_t& c : t)
    if (c == L'\r' || c == L'\n') c = L' ';
  return win32::wstring_to_utf8(t);
}

void insert_line(IniFile& ini, size_t position, std::string line) {
  if (position >= ini.lines.size()) ini.final_newline = true;
  shift_sections(ini, position, 1);
  ini.lines.insert(ini.lines.begin() + long(position), std::move(line));
}

// Blank as classify finds it, without decoding a line that may be megabytes long.
bool is_blank_line(const std::string& raw) {
  return std::all_of(raw.begin(), raw.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Where a new line of a section goes: after its last line that is not blank.
size_t section_body_end(const IniFile& ini, const SectionRange& range) {
  size_t position = range.end;
  while (position > range.header + 1 && is_blank_line(ini.lines[position - 1])) --position;
  return position;
}

void append_section(IniFile& ini, const std::wstring& section) {
  if (!ini.lines.empty() && !is_blank_line(ini.lines.back()))
    insert_line(ini, ini.lines.size(), std::string());
  insert_line(ini, ini.lines.size(), "[" + one_line(section) + "]");
  if (ini.sections.built) {
    // The name as reading the line gives it back.
    add_section_header(ini.sections, win32::wstring_to_utf8(win32::fold_case(classify(ini.lines.back()).name)),
                       ini.lines.size() - 1);
  }
}

// Only a line whose first byte after blanks is the key's first letter (any case) can
// be that key, when the key starts with an ASCII letter or digit; the rest need a look.
bool may_be_key(const std::string& raw, const std::wstring& key) {
  const std::wstring name = trim(key);
  if (name.empty() || name[0] >= 0x80 || !std::isalnum(int(name[0]))) return true;
  for (char c : raw) {
    if (c == ' ' || c == '\t') continue;
    return std::tolower((unsigned char)c) == std::tolower(int(name[0]));
  }
  return false;
}

bool set_value(IniFile& ini, const std::wstring& section, const std::wstring& key,
               const std::wstring& value) {
  const std::string encoded = encode_value(value);
  auto sections = find_sections(ini, section);
  if (sections.empty()) {
    append_section(ini, section);
    insert_line(ini, ini.lines.size(), one_line(trim(key)) + "=" + encoded);
    return true;
  }
  const SectionRange range = sections[0];
  for (size_t i = range.header + 1; i < range.end; ++i) {
    if (!may_be_key(ini.lines[i], key)) continue;
    const Line line = classify(ini.lines[i]);
    if (line.kind != LineKind::Key || !same_name(line.name, key)) continue;
    // Keep the key as it was spelt and spaced: "Volume = 50" becomes "Volume = 75".
    const std::string raw = win32::wstring_to_utf8(decode_line(ini.lines[i]));
    size_t prefix = raw.find('=') + 1;
    while (prefix < raw.size() && (raw[prefix] == ' ' || raw[prefix] == '\t')) ++prefix;
    std::string replaced = raw.substr(0, prefix) + encoded;
    if (replaced == raw) return false;
    ini.lines[i] = std::move(replaced);
    return true;
  }
  insert_line(ini, section_body_end(ini, range), one_line(trim(key)) + "=" + encoded);
  return true;
}

bool delete_key(IniFile& ini, const std::wstring& section, const std::wstring& key) {
  bool changed = false;
  auto sections = find_sections(ini, section);
  for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
    for (size_t i = it->end; i-- > it->header + 1;) {
      const Line line = classify(ini.lines[i]);
      if (line.kind == LineKind::Key && same_name(line.name, key)) {
        shift_sections(ini, i + 1, -1);
        ini.lines.erase(ini.lines.begin() + long(i));
        changed = true;
      }
    }
  }
  return changed;
}

bool delete_section(IniFile& ini, const std::wstring& section) {
  auto sections = find_sections(ini, section);
  for (auto it = sections.rbegin(); it != sections.rend(); ++it)
    ini.lines.erase(ini.lines.begin() + long(it->header), ini.lines.begin() + long(it->end));
  ini.sections.built = false;  // built again at the next write that needs it
  return !sections.empty();
}

bool replace_section(IniFile& ini, const std::wstring& section,
                     const std::vector<std::string>& body) {
  auto sections = find_sections(ini, section);
  if (sections.empty()) {
    append_section(ini, section);
    for (const auto& line : body) insert_line(ini, ini.lines.size(), line);
    return true;
  }
  const SectionRange range = sections[0];
  const size_t body_end = section_body_end(ini, range);
  if (std::equal(ini.lines.begin() + long(range.header + 1), ini.lines.begin() + long(body_end), body.begin(),
                 body.end()))
    return false;
  shift_sections(ini, range.header + 1, long(body.size()) - long(body_end - range.header - 1));
  ini.lines.erase(ini.lines.begin() + long(range.header + 1), ini.lines.begin() + long(body_end));
  ini.lines.insert(ini.lines.begin() + long(range.header + 1), body.begin(), body.end());
  if (range.header + 1 + body.size() >= ini.lines.size()) ini.final_newline = true;
  return true;
}

// The lines a write changes: inside a batch the batch's own image, changed in place
// (its index goes stale); else a copy of the file's, saved by `finish_write`.
struct WriteTarget {
  IniFile* ini = nullptr;
  IniFile copy;
  BatchImage* image = nullptr;
};

bool begin_write(const std::string& path, WriteTarget& target) {
  if (g_batch_depth.count(path)) {
    auto batched = g_batched_images.find(path);
    if (batched == g_batched_images.end()) {
      Parsed parsed;
      if (load(path, parsed) == LoadResult::Failed) return false;
      // The batch's image, made once: every write of the batch changes it, even those
      // that change nothing cost no copy of a long file. The cache's own, when nobody
      // else holds it, is taken as it is: the file is rewritten at the batch's end.
      std::optional<CachedFile> taken;
      const auto cached = g_profile_cache.find(path);
      if (cached != g_profile_cache.end() && cached->second.parsed == parsed) {
        taken = cached->second;
        taken->parsed = nullptr;
        g_profile_cache.erase(cached);
      }
      auto image = std::make_shared<ParsedFile>();
      if (parsed.use_count() == 1) image->ini = std::move(const_cast<ParsedFile&>(*parsed).ini);
      else image->ini = parsed->ini;
      batched = g_batched_images.emplace(path, BatchImage{std::move(image), false, false, taken}).first;
    }
    if (batched->second.parsed.use_count() > 1) {
      batched->second.parsed = std::make_shared<ParsedFile>(*batched->second.parsed);
    }
    target.image = &batched->second;
    target.ini = &target.image->parsed->ini;
    if (!target.ini->sections.built) build_section_index(*target.ini);
    return true;
  }
  Parsed parsed;
  if (load(path, parsed) == LoadResult::Failed) return false;
  target.copy = parsed->ini;
  target.ini = &target.copy;
  if (!target.ini->sections.built) build_section_index(*target.ini);
  return true;
}

// A changed image: kept for the batch's end while `path` is in a batch, else saved.
bool finish_write(const std::string& path, WriteTarget& target, bool changed) {
  if (!changed) return true;
  if (target.image) {
    target.image->indexed = false;
    target.image->changed = true;
    return true;
  }
  return save(path, target.copy);
}

DWORD copy_string(const std::wstring& text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const size_t n = text.size() < size ? text.size() : size - 1;
  std::memcpy(buffer, text.data(), n * sizeof(wchar_t));
  buffer[n] = L'\0';
  return DWORD(n);
}

// "a\0b\0\0"; cut lists still end with two NULs and return size-2.
DWORD copy_list(const std::vector<std::wstring>& items, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::wstring joined;
  for (const auto& item : items) {
    joined += item;
    joined.push_back(L'\0');
  }
  if (joined.size() + 1 <= size) {
    std::memcpy(buffer, joined.data(), joined.size() * sizeof(wchar_t));
    buffer[joined.size()] = L'\0';
    if (joined.empty() && size >= 2) buffer[1] = L'\0';
    return DWORD(joined.size());
  }
  if (size < 2) {
    buffer[0] = L'\0';
    return 0;
  }
  std::memcpy(buffer, joined.data(), (size - 2) * sizeof(wchar_t));
  buffer[size - 2] = L'\0';
  buffer[size - 1] = L'\0';
  return size - 2;
}

std::wstring default_text(LPCWSTR value) {
  std::wstring text = value ? value : L"";
  while (!text.empty() && is_blank(text.back())) text.pop_back();
  return text;
}

// Parses as GetPrivateProfileIntW does; nullopt when missing or empty.
std::optional<UINT> parse_int(const std::wstring& text) {
  if (text.empty()) return std::nullopt;
  size_t i = 0;
  bool negative = false;
  if (text[i] == L'-' || text[i] == L'+') negative = text[i++] == L'-';
  uint64_t value = 0;
  const bool hex =
      i + 2 < text.size() && text[i] == L'0' && (text[i + 1] == L'x' || text[i + 1] == L'X');
  if (hex) {
    for (i += 2; i < text.size(); ++i) {
      const wchar_t c = text[i];
      int digit;
      if (c >= L'0' && c <= L'9') digit = c - L'0';
      else if (c >= L'a' && c <= L'f') digit = c - L'a' + 10;
      else if (c >= L'A' && c <= L'F') digit = c - L'A' + 10;
      else break;
      value = (value << 4) | uint64_t(digit);
      value &= 0xFFFFFFFFULL;
    }
  } else {
    for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i)
      value = (value * 10 + uint64_t(text[i] - L'0')) & 0xFFFFFFFFULL;
  }
  return negative ? UINT(0u - UINT(value)) : UINT(value);
}

}  // namespace

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR default_value,
                               LPWSTR buffer, DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  Parsed parsed = std::make_shared<ParsedFile>();
  LoadResult loaded = LoadResult::Missing;
  std::optional<std::wstring> value;
  if (file) {
    std::lock_guard lock(g_profile_mutex);
    loaded = load(win32::wstring_to_utf8(file), parsed);
    if (loaded == LoadResult::Loaded && section && key) value = find_value(*parsed, section, key);
  }
  if (loaded == LoadResult::Failed) parsed = std::make_shared<ParsedFile>();
  const IniFile& ini = parsed->ini;
  if (!section) {
    std::vector<std::wstring> names;
    for (const auto& raw : ini.lines) {
      const Line line = classify(raw);
      if (line.kind != LineKind::Section) continue;
      bool seen = false;
      for (const auto& n : names) seen = seen || same_name(n, line.name);
      if (!seen) names.push_back(line.name);
    }
    return copy_list(names, buffer, size);
  }
  if (!key) {
    std::vector<std::wstring> keys;
    const auto sections = find_sections(ini, section);
    if (!sections.empty())
      for (size_t i = sections[0].header + 1; i < sections[0].end; ++i) {
        const Line line = classify(ini.lines[i]);
        if (line.kind == LineKind::Key) keys.push_back(line.name);
      }
    return copy_list(keys, buffer, size);
  }
  if (!value) SetLastError(ERROR_FILE_NOT_FOUND);
  return copy_string(value ? *value : default_text(default_value), buffer, size);
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT default_value, LPCWSTR file) {
  if (!section || !key || !file) return UINT(default_value);
  std::optional<std::wstring> value;
  {
    std::lock_guard lock(g_profile_mutex);
    Parsed parsed;
    if (load(win32::wstring_to_utf8(file), parsed) == LoadResult::Loaded)
      value = find_value(*parsed, section, key);
  }
  if (!value) return UINT(default_value);
  const auto number = parse_int(*value);
  return number ? *number : UINT(default_value);
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  std::vector<std::wstring> lines;
  if (section && file) {
    std::lock_guard lock(g_profile_mutex);
    Parsed parsed;
    if (load(win32::wstring_to_utf8(file), parsed) == LoadResult::Loaded) {
      const IniFile& ini = parsed->ini;
      const auto sections = find_sections(ini, section);
      if (!sections.empty())
        for (size_t i = sections[0].header + 1; i < sections[0].end; ++i) {
          const Line line = classify(ini.lines[i]);
          if (line.kind == LineKind::Key) lines.push_back(line.name + L"=" + line.value);
          if (line.kind == LineKind::Other)
            lines.push_back(trim(decode_line(ini.lines[i])));
        }
    }
  }
  return copy_list(lines, buffer, size);
}

DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file) {
  return GetPrivateProfileStringW(nullptr, nullptr, nullptr, buffer, size, file);
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!section) {
    // All three null only asks to flush a cache; every write here is already on disk.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string path = win32::wstring_to_utf8(file);
  std::lock_guard lock(g_profile_mutex);
  WriteTarget target;
  if (!begin_write(path, target)) return batch_write_failed(path);
  IniFile& ini = *target.ini;
  bool changed;
  if (!key) {
    changed = delete_section(ini, section);
  } else if (!value) {
    changed = delete_key(ini, section, key);
  } else {
    changed = set_value(ini, section, key, value);
  }
  return finish_write(path, target, changed) ? TRUE : FALSE;
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file) {
  if (!file || !section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> body;
  if (lines) {
    for (const wchar_t* p = lines; *p; p += std::wcslen(p) + 1) body.push_back(one_line(p));
  }
  const std::string path = win32::wstring_to_utf8(file);
  std::lock_guard lock(g_profile_mutex);
  WriteTarget target;
  if (!begin_write(path, target)) return batch_write_failed(path);
  IniFile& ini = *target.ini;
  const bool changed = lines ? replace_section(ini, section, body) : delete_section(ini, section);
  return finish_write(path, target, changed) ? TRUE : FALSE;
}

namespace win32 {

void begin_profile_batch(const std::wstring& file) {
  std::lock_guard lock(g_profile_mutex);
  ++g_batch_depth[wstring_to_utf8(file)];
}

BOOL end_profile_batch(const std::wstring& file) {
  const std::string path = wstring_to_utf8(file);
  std::lock_guard lock(g_profile_mutex);
  const auto depth = g_batch_depth.find(path);
  if (depth == g_batch_depth.end()) return TRUE;
  if (--depth->second > 0) return TRUE;
  g_batch_depth.erase(depth);
  const auto failed = g_batch_errors.find(path);
  if (failed != g_batch_errors.end()) {
    // Half a batch is never written: the file keeps what it held.
    const DWORD code = failed->second;
    g_batch_errors.erase(failed);
    g_batched_images.erase(path);
    SetLastError(code);
    return FALSE;
  }
  const auto image = g_batched_images.find(path);
  if (image == g_batched_images.end()) return TRUE;
  const std::shared_ptr<ParsedFile> parsed = std::move(image->second.parsed);
  const bool changed = image->second.changed;
  std::optional<CachedFile> entry = image->second.taken;
  g_batched_images.erase(image);
  // A save that changes nothing writes nothing.
  if (changed && !save(path, parsed->ini, &entry)) return FALSE;
  // The image is the file as it now is: the next reads take it, no parse of a long file
  // again. Unchanged, it stands for the version it was taken from, and only that one.
  if (!entry) return TRUE;
  parsed->keys.clear();
  if (!parsed->ini.sections.built) build_section_index(parsed->ini);
  entry->parsed = parsed;
  if (g_profile_cache.size() >= 32) g_profile_cache.clear();
  g_profile_cache[path] = *entry;
  return TRUE;
}

void remove_stale_profile_temporaries(const std::wstring& file) {
  const auto [folder, prefix] = temporary_prefix(wstring_to_utf8(file));
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  const time_t now = time(nullptr);
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = folder + name;
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        now - st.st_mtime >= kStaleTemporarySeconds && flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlink(path.c_str());
    close(fd);
  }
  closedir(dir);
}

}  // namespace win32
