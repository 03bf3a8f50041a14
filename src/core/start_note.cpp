/*
 * Reads a one-shot note and removes it. start_note_waits judges the entry with symlink_status, so
 * a link is judged as itself and never followed. take_start_note calls it before opening the file,
 * then reads at most kMostBytes, deletes the file and splits the text into lines.
 */
#include "core/start_note.h"

#include "core/log.h"
#include "core/text_utils.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace {

namespace fs = std::filesystem;

// A longer note is cut here, and the rest is lost when the file is removed.
constexpr size_t kMostBytes = 4096;

}  // namespace

bool start_note_waits(const std::wstring& path) {
  const fs::path name = wide_to_utf8(path);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(name, error);
  // A failed status check or an empty path returns false without a log entry; only something
  // present that is not a regular file is logged.
  if (error || !fs::exists(status)) return false;
  if (fs::is_regular_file(status)) return true;
  log_write("ERROR", "Not a note, left alone: " + name.string());
  return false;
}

std::optional<std::vector<std::string>> take_start_note(const std::wstring& path, size_t most_lines) {
  // Only a regular file is opened: a pipe in its place would hold the start.
  if (!start_note_waits(path)) return std::nullopt;
  const fs::path name = wide_to_utf8(path);
  std::string bytes(kMostBytes, '\0');
  {
    std::ifstream in(name, std::ios::binary);
    if (!in) return std::nullopt;
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
  }
  std::error_code ignored;
  // A failed removal is ignored, so the same note may be told again at the next start.
  fs::remove(name, ignored);
  std::vector<std::string> lines;
  size_t start = 0;
  // For example, "a\r\nb\n" gives "a\r" and "b": no empty last line, and '\r' is kept. An empty
  // file gives an empty vector, not nothing.
  while (start < bytes.size() && lines.size() < most_lines) {
    size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}
