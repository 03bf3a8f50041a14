// The other process of the hand-off tests, written against the layer's public calls.
//   win32_ipc_peer receive CLASS [--window-title=T] [--sleep-ms=N]
//     a hidden window of CLASS; prints "ready", then for each WM_COPYDATA
//     "copydata <dwData> <cbData> <hex of the bytes> <the bytes as UTF-16, in UTF-8>
//     <monotonic ns when the handler returned>" (tab-separated); answers dwData*2+1,
//     after sleeping N ms; quits on "quit".
//   win32_ipc_peer send CLASS [--window-title=T] [--data=N] [--drop-uid] TEXT...
//     FindWindowW (printing "found"), then one WM_COPYDATA per TEXT (dwData N, N+1 ...),
//     printing "sent <result> <GetLastError> <ns before> <ns after>". With --drop-uid it becomes
//     uid 65534 after finding the window (root only), keeping only the right to reach
//     files, so that what refuses it is the receiver. Exit 0 when every result was
//     non-zero, 1 when one was not, 2 when no window was found, 4 when it cannot drop.
//   win32_ipc_peer mutex NAME [--hold]
//     CreateMutexW; prints "created", "exists" or "failed" (exit 0, 1, 3); with --hold
//     keeps the handle until killed.
#include "platform/win32/win32_ipc.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_threads.h"
#include "platform/win32/win32_window.h"

#include <dirent.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> g_args;
int g_sleep_ms = 0;

long long monotonic_ns() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

std::string option(const std::string& name, const std::string& fallback = {}) {
  const std::string prefix = "--" + name + "=";
  for (const std::string& a : g_args)
    if (a.compare(0, prefix.size(), prefix) == 0) return a.substr(prefix.size());
  return fallback;
}

bool flag(const std::string& name) {
  for (const std::string& a : g_args)
    if (a == "--" + name) return true;
  return false;
}

std::vector<std::string> positional() {
  std::vector<std::string> out;
  for (size_t i = 1; i < g_args.size(); ++i)
    if (g_args[i].compare(0, 2, "--") != 0) out.push_back(g_args[i]);
  return out;
}

// Our own conversions, so that the test does not lean on the layer's to check it.
std::u16string utf16_of(const std::string& utf8) {
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    char32_t cp = c;
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (extra) cp = c & (0x3F >> extra);
    for (int k = 1; k <= extra && i + k < utf8.size(); ++k) cp = (cp << 6) | (utf8[i + k] & 0x3F);
    i += 1 + extra;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

std::string utf8_of(const char16_t* units, size_t count) {
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

std::wstring wide_of(const std::string& utf8) {
  std::wstring out;
  const std::u16string units = utf16_of(utf8);
  for (size_t i = 0; i < units.size(); ++i) {
    char32_t cp = units[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < units.size())
      cp = 0x10000 + ((cp - 0xD800) << 10) + (units[++i] - 0xDC00);
    out += static_cast<wchar_t>(cp);
  }
  return out;
}

void say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

LRESULT CALLBACK receiver_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  if (msg == WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (g_sleep_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(g_sleep_ms));
    const auto* bytes = static_cast<const unsigned char*>(cds->lpData);
    std::string hex;
    for (DWORD i = 0; i < cds->cbData; ++i) {
      char pair[3];
      std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
      hex += pair;
    }
    std::u16string units(cds->cbData / 2, u'\0');
    if (!units.empty()) std::memcpy(units.data(), cds->lpData, units.size() * 2);
    const std::string text = utf8_of(units.data(), units.size());
    say("copydata\t" + std::to_string(cds->dwData) + "\t" + std::to_string(cds->cbData) + "\t" +
        hex + "\t" + text + "\t" + std::to_string(monotonic_ns()));
    if (text == "quit") PostQuitMessage(0);
    return static_cast<LRESULT>(cds->dwData * 2 + 1);
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

int receive(const std::wstring& class_name) {
  g_sleep_ms = std::atoi(option("sleep-ms", "0").c_str());
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = receiver_proc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = class_name.c_str();
  if (!RegisterClassExW(&wc)) return 3;
  const std::wstring title = wide_of(option("window-title", "peer"));
  HWND hwnd = CreateWindowExW(0, class_name.c_str(), title.c_str(), WS_OVERLAPPEDWINDOW,
                              CW_USEDEFAULT, CW_USEDEFAULT, 200, 100, nullptr, nullptr,
                              wc.hInstance, nullptr);
  if (!hwnd) return 3;
  say("ready");
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  DestroyWindow(hwnd);
  return 0;
}

// Becomes "nobody" but keeps CAP_DAC_OVERRIDE, so the private folder and the socket
// stay reachable and only the receiver's own check can stop us.
bool drop_to_nobody() {
  if (geteuid() != 0) return false;
  if (prctl(PR_SET_KEEPCAPS, 1) != 0 || setgroups(0, nullptr) != 0 ||
      setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0)
    return false;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  data[0].effective = data[0].permitted = 1u << CAP_DAC_OVERRIDE;
  return syscall(SYS_capset, &header, data) == 0;
}

int send(const std::wstring& class_name, const std::vector<std::string>& texts) {
  const std::string title_utf8 = option("window-title");
  const std::wstring title = wide_of(title_utf8);
  HWND hwnd = FindWindowW(class_name.c_str(), title_utf8.empty() ? nullptr : title.c_str());
  if (!hwnd) return 2;
  say("found");
  if (flag("drop-uid")) {
    if (!drop_to_nobody()) return 4;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string folder = std::string(runtime ? runtime : "") + "/sorvelin-win32";
    // Listing it is what finding a window takes (access() would ignore the capability).
    DIR* dir = opendir(folder.c_str());
    say("dropped\t" + std::to_string(geteuid()) + "\t" + (dir ? "1" : "0"));
    if (dir) closedir(dir);
  }
  ULONG_PTR data = std::strtoull(option("data", "1").c_str(), nullptr, 10);
  int status = 0;
  for (const std::string& text : texts) {
    const std::u16string units = utf16_of(text);
    COPYDATASTRUCT cds{};
    cds.dwData = data++;
    cds.cbData = static_cast<DWORD>(units.size() * sizeof(char16_t));
    cds.lpData = const_cast<char16_t*>(units.data());
    SetLastError(0);
    const long long before = monotonic_ns();
    const LRESULT result = SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
    const long long after = monotonic_ns();
    const DWORD error = GetLastError();
    say("sent\t" + std::to_string(result) + "\t" + std::to_string(error) + "\t" +
        std::to_string(before) + "\t" + std::to_string(after));
    if (result == 0) status = 1;
  }
  return status;
}

int mutex(const std::wstring& name) {
  HANDLE h = CreateMutexW(nullptr, FALSE, name.c_str());
  const DWORD error = GetLastError();
  if (!h) {
    say("failed");
    return 3;
  }
  say(error == ERROR_ALREADY_EXISTS ? "exists" : "created");
  if (flag("hold"))
    for (;;) pause();
  CloseHandle(h);
  return error == ERROR_ALREADY_EXISTS ? 1 : 0;
}

int WINAPI peer_main(HINSTANCE, HINSTANCE, LPWSTR, int) {
  const std::vector<std::string> args = positional();
  if (args.size() < 2) return 64;
  const std::wstring name = wide_of(args[1]);
  if (args[0] == "receive") return receive(name);
  if (args[0] == "send") return send(name, {args.begin() + 2, args.end()});
  if (args[0] == "mutex") return mutex(name);
  return 64;
}

}  // namespace

int main(int argc, char** argv) {
  // Our own copy: Qt takes the options it knows out of argv.
  g_args.assign(argv, argv + argc);
  return win32_run_program(argc, argv, peer_main);
}
