// Handles, the per-thread error code and the registry of live channels.
#include "platform/audiolib/audiolib_internal.h"
#include "platform/audiolib/audiolib_test.h"
#include "platform/win32/win32_system.h"

#include <sys/stat.h>

namespace audiolib {

namespace {
thread_local int t_error = BASS_OK;
std::atomic<DWORD> g_next_handle{0x10000};
std::mutex g_registry_lock;
// Never destroyed: the mixer may still be reading it while statics are destroyed.
std::map<DWORD, ChannelPtr>& g_channels = *new std::map<DWORD, ChannelPtr>;
}  // namespace

void set_error(int code) { t_error = code; }
int current_error() { return t_error; }

// Handles of every kind come from one counter, so none is ever reused.
DWORD next_handle() { return g_next_handle.fetch_add(1); }

DWORD register_channel(const ChannelPtr& ch) {
  ch->handle = next_handle();
  std::lock_guard<std::mutex> g(g_registry_lock);
  g_channels[ch->handle] = ch;
  return ch->handle;
}

ChannelPtr find_channel(DWORD handle) {
  std::lock_guard<std::mutex> g(g_registry_lock);
  auto it = g_channels.find(handle);
  return it == g_channels.end() ? nullptr : it->second;
}

ChannelPtr unregister_channel(DWORD handle) {
  std::lock_guard<std::mutex> g(g_registry_lock);
  auto it = g_channels.find(handle);
  if (it == g_channels.end()) return nullptr;
  ChannelPtr ch = it->second;
  g_channels.erase(it);
  return ch;
}

void all_channels(std::vector<ChannelPtr>& out) {
  out.clear();
  std::lock_guard<std::mutex> g(g_registry_lock);
  for (auto& [h, ch] : g_channels) out.push_back(ch);
}

std::vector<ChannelPtr> all_channels() {
  std::vector<ChannelPtr> out;
  all_channels(out);
  return out;
}

std::string path_from_api(const void* file, DWORD flags) {
  if (!file) return {};
  if (flags & BASS_UNICODE) return win32::wstring_to_utf8(static_cast<const wchar_t*>(file));
  return static_cast<const char*>(file);
}

bool is_regular_file(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace audiolib

int BASS_ErrorGetCode() { return audiolib::current_error(); }

int audiolib_live_channel_count() { return static_cast<int>(audiolib::all_channels().size()); }
