// The process: its id and its command line, as Windows hands it out and splits it.
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_internal.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <list>
#include <mutex>
#include <string>
#include <vector>

DWORD GetCurrentProcessId() { return DWORD(getpid()); }

namespace {

// Guards g_arguments, g_arguments_set and g_command_lines, which set_process_arguments and
// GetCommandLineW both change.
std::mutex g_command_line_mutex;
std::vector<std::string> g_arguments;
// Tells a list set to empty apart from one never set, so that only the latter is read from /proc.
bool g_arguments_set = false;
// Every command line handed out stays valid for the life of the process.
std::list<std::wstring> g_command_lines;

// Only space and tab end an argument when parsing.
bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The program name has no escapes on Windows: it is quoted whole, and cannot hold a quote.
std::wstring quote_program_name(std::wstring name) {
  // An empty name comes out as "" so that it still takes the first place.
  std::erase(name, L'"');
  if (!name.empty() && name.find_first_of(L" \t") == std::wstring::npos) return name;
  return L"\"" + name + L"\"";
}

std::wstring quote_argument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      // 2n + 1 backslashes: the n before it doubled, and one that makes the quote literal.
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Backslashes before the closing quote are doubled so that they stay backslashes.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
  return out;
}

std::vector<std::string> read_proc_cmdline() {
  std::vector<std::string> args;
  // An unreadable file gives an empty list; the NUL after the last argument ends the loop without
  // adding an empty one.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  return args;
}

std::wstring build_command_line(const std::vector<std::string>& args) {
  std::wstring line;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::wstring wide = win32::path_to_wstring(args[i]);
    if (i > 0) line.push_back(L' ');
    line += i == 0 ? quote_program_name(wide) : quote_argument(wide);
  }
  return line;
}


// p must not be null. An even run of backslashes before a quote gives half of them and the quote
// still opens or closes quoting; an odd run gives a literal quote. For a\\"b c" the argument is
// a\b c.
std::vector<std::wstring> parse_command_line(const wchar_t* p) {
  std::vector<std::wstring> args;
  // The program name: up to the closing quote, or up to a blank; no escapes.
  std::wstring program;
  if (*p == L'"') {
    ++p;
    while (*p && *p != L'"') program.push_back(*p++);
    if (*p == L'"') ++p;
  } else {
    while (*p && !is_blank(*p)) program.push_back(*p++);
  }
  args.push_back(program);
  for (;;) {
    while (is_blank(*p)) ++p;
    if (!*p) break;
    std::wstring arg;
    bool quoted = false;
    while (*p && (quoted || !is_blank(*p))) {
      if (*p == L'\\') {
        size_t count = 0;
        while (*p == L'\\') {
          ++count;
          ++p;
        }
        if (*p == L'"') {
          arg.append(count / 2, L'\\');
          if (count % 2) {
            arg.push_back(L'"');
            ++p;
          }
        } else {
          arg.append(count, L'\\');
        }
      } else if (*p == L'"') {
        if (quoted && p[1] == L'"') {
          arg.push_back(L'"');  // "" inside quotes is a literal quote
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg.push_back(*p++);
      }
    }
    args.push_back(arg);
  }
  return args;
}

}  // namespace

namespace win32 {

std::string running_executable_path() {
  std::string path(PATH_MAX, '\0');
  for (;;) {
    // readlink writes no NUL; a result that fills the buffer may be cut short, so the buffer is
    // doubled and read again.
    const ssize_t n = readlink("/proc/self/exe", path.data(), path.size());
    if (n < 0) return std::string();
    if (size_t(n) < path.size()) {
      path.resize(size_t(n));
      return path;
    }
    path.resize(path.size() * 2);
  }
}


void set_process_arguments(int argc, char** argv) {
  std::lock_guard<std::mutex> lock(g_command_line_mutex);
  g_arguments.clear();
  // Copying stops at the first null argv entry even if argc is larger.
  for (int i = 0; i < argc && argv && argv[i]; ++i) g_arguments.emplace_back(argv[i]);
  g_arguments_set = true;
  // Appended rather than replacing, and list nodes do not move, so pointers GetCommandLineW
  // already returned keep pointing at their line.
  g_command_lines.push_back(build_command_line(g_arguments));
}

}  // namespace win32

LPWSTR GetCommandLineW() {
  std::lock_guard<std::mutex> lock(g_command_line_mutex);
  // Built on first use, from /proc/self/cmdline unless set_process_arguments came first; each call
  // returns the newest line.
  if (g_command_lines.empty()) {
    if (!g_arguments_set) g_arguments = read_proc_cmdline();
    g_command_lines.push_back(build_command_line(g_arguments));
  }
  return g_command_lines.back().data();
}

LPWSTR* CommandLineToArgvW(LPCWSTR command_line, int* count) {
  if (!count) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::vector<std::wstring> args;
  // A null or empty line yields the running executable's path as the only argument.
  if (!command_line || !*command_line) {
    args.push_back(win32::path_to_wstring(win32::running_executable_path()));
  } else {
    args = parse_command_line(command_line);
  }
  // One block: args.size() + 1 pointers, the last null, then each string with its NUL, so a single
  // std::free, as LocalFree does, releases it all. For a and bc: three pointers, then a, NUL, b,
  // c, NUL.
  size_t bytes = (args.size() + 1) * sizeof(LPWSTR);
  for (const auto& a : args) bytes += (a.size() + 1) * sizeof(wchar_t);
  auto* block = static_cast<LPWSTR*>(std::malloc(bytes));
  if (!block) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto* text = reinterpret_cast<wchar_t*>(block + args.size() + 1);
  for (size_t i = 0; i < args.size(); ++i) {
    block[i] = text;
    std::memcpy(text, args[i].c_str(), (args[i].size() + 1) * sizeof(wchar_t));
    text += args[i].size() + 1;
  }
  block[args.size()] = nullptr;
  *count = int(args.size());
  return block;
}

HLOCAL LocalAlloc(UINT flags, size_t bytes) {
  // Zero bytes are allocated as one, so a success returns a non-null pointer; of the flags only
  // LMEM_ZEROINIT is looked at.
  void* memory = (flags & LMEM_ZEROINIT) ? std::calloc(1, bytes ? bytes : 1)
                                         : std::malloc(bytes ? bytes : 1);
  if (!memory) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return memory;
}

HLOCAL LocalFree(HLOCAL memory) {
  std::free(memory);
  return nullptr;
}
