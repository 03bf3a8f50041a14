// Entries from the clipboard: copied files and folders, else lines of text.
#include "playback/playlist_files.h"

#include "platform/win32/win32.h"

#include <cwchar>

namespace {

constexpr UINT kMaxPastedName = 32768;

// A path taken from the clipboard: a folder gives its audio files, a file itself when
// it is one; anything unreadable gives nothing.
void add_path(const std::wstring& path, std::vector<std::wstring>& out) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if (attributes & FILE_ATTRIBUTE_DIRECTORY)
    scan_folder_recursive(path, out, 0);
  else if (is_scan_extension(extension_of(path)))
    out.push_back(path);
}

void add_dropped_files(HDROP drop, std::vector<std::wstring>& out) {
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  std::wstring name(kMaxPastedName, L'\0');
  for (UINT i = 0; i < count; ++i) {
    const UINT length = DragQueryFileW(drop, i, nullptr, 0);
    if (length == 0 || length >= kMaxPastedName) continue;
    DragQueryFileW(drop, i, name.data(), kMaxPastedName);
    add_path(std::wstring(name.c_str()), out);
  }
}

// Case matters: only these exact prefixes mark a stream address.
bool is_pasted_url(const std::wstring& line) {
  for (const wchar_t* prefix : {L"http://", L"https://", L"mms://", L"rtsp://"})
    if (line.compare(0, std::wcslen(prefix), prefix) == 0) return true;
  return false;
}

void add_text_lines(const wchar_t* text, std::vector<std::wstring>& out) {
  std::wstring all(text);
  size_t start = 0;
  while (start < all.size()) {
    size_t end = all.find_first_of(L"\r\n", start);
    if (end == std::wstring::npos) end = all.size();
    std::wstring line = all.substr(start, end - start);
    start = end + 1;
    const size_t first = line.find_first_not_of(L" \t");
    if (first == std::wstring::npos) continue;
    line = line.substr(first, line.find_last_not_of(L" \t") - first + 1);
    if (is_pasted_url(line))
      out.push_back(line);
    else
      add_path(line, out);
  }
}

}  // namespace

std::vector<std::wstring> paste_from_clipboard() {
  std::vector<std::wstring> out;
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE drop = GetClipboardData(CF_HDROP)) add_dropped_files(static_cast<HDROP>(drop), out);
  if (out.empty()) {
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) {
      if (auto* text = static_cast<const wchar_t*>(GlobalLock(block))) {
        add_text_lines(text, out);
        GlobalUnlock(block);
      }
    }
  }
  CloseClipboard();
  return out;
}
