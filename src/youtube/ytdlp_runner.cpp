#include "youtube/ytdlp_runner.h"

#include "core/settings.h"
#include "core/text_utils.h"
#include "platform/win32/win32_files.h"
#include "platform/win32/win32_process.h"

#include <cstring>

unsigned g_ytdlp_exit_wait_ms = 30000;

bool ytdlp_available() { return !g_ytdlp_path.empty() && PathFileExistsW(g_ytdlp_path.c_str()); }

std::wstring run_ytdlp(const std::vector<std::wstring>& arguments) {
  // Read afresh at every call: the updater may have replaced it.
  const std::wstring path = g_ytdlp_path;
  if (path.empty() || !PathFileExistsW(path.c_str())) return {};
  win32::ChildProcess* child = win32::start_child_process(path, arguments);
  if (!child) return {};
  std::string bytes;
  char chunk[4096];
  for (;;) {
    const long n = win32::read_child_output(child, chunk, 4095);
    if (n <= 0) break;
    chunk[n] = '\0';
    // A NUL byte ends what is kept of its chunk.
    bytes.append(chunk, std::strlen(chunk));
  }
  win32::wait_child_exit(child, g_ytdlp_exit_wait_ms);
  win32::close_child_process(child);
  return utf8_to_wide(bytes);
}

std::wstring ytdlp_command_text(const std::vector<std::wstring>& arguments) {
  std::wstring text;
  for (const std::wstring& argument : arguments) {
    if (!text.empty()) text += L' ';
    text += argument;
  }
  return text;
}
