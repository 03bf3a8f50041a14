// The clipboard, on the desktop's clipboard through QClipboard. Text is wide (CF_UNICODETEXT)
// or UTF-8 (CF_TEXT) with Windows line ends; file lists (CF_HDROP) are the clipboard's
// text/uri-list of file:// URLs.
#include "platform/win32/win32_clipboard.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstring>
#include <cwchar>
#include <map>

namespace {

// Set between OpenClipboard and CloseClipboard; only read or changed inside run_on_ui_thread, so
// each entry point sees one state, and a second OpenClipboard fails instead of nesting.
bool g_open = false;
// One block per format, owned here once accepted: a new block for a format frees the old one, and
// EmptyClipboard frees them all.
std::map<UINT, HGLOBAL> g_set;            // what the program gave since EmptyClipboard
// These blocks stay valid for the caller until the next OpenClipboard frees them, and DragFinish
// will not free one that is still listed.
std::vector<HGLOBAL> g_handed_out;        // GetClipboardData blocks

void free_handed_out() {
  for (HGLOBAL block : g_handed_out) GlobalFree(block);
  g_handed_out.clear();
}

void free_set() {
  for (auto& [format, block] : g_set) GlobalFree(block);
  g_set.clear();
}

// Null when no QGuiApplication exists; every caller then does nothing or reports nothing
// available.
QClipboard* clipboard() {
  return QGuiApplication::instance() ? QGuiApplication::clipboard() : nullptr;
}

QString to_unix_lines(QString text) { return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }

// CR LF is first folded to LF so that text already in Windows form is not doubled: "a\r\nb\nc"
// becomes "a\nb\nc", then "a\r\nb\r\nc".
QString to_windows_lines(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text.replace(u'\n', QStringLiteral("\r\n"));
}

// The bytes of a block, bounded by its size.
QString wide_text_of(HGLOBAL block) {
  auto* p = static_cast<const wchar_t*>(GlobalLock(block));
  if (!p) return {};
  // Only whole characters count: a block of 7 bytes holds at most 3 wide characters, so a block
  // without a terminating NUL is never read past its end.
  size_t max = GlobalSize(block) / sizeof(wchar_t);
  size_t n = 0;
  while (n < max && p[n]) ++n;
  QString text = QString::fromWCharArray(p, static_cast<qsizetype>(n));
  GlobalUnlock(block);
  return text;
}

QString utf8_text_of(HGLOBAL block) {
  auto* p = static_cast<const char*>(GlobalLock(block));
  if (!p) return {};
  size_t max = GlobalSize(block);
  size_t n = 0;
  while (n < max && p[n]) ++n;
  QString text = QString::fromUtf8(p, static_cast<qsizetype>(n));
  GlobalUnlock(block);
  return text;
}

// Reads a DROPFILES block: the header's pFiles offset points at NUL-ended names that end with an
// empty name. An offset outside the block gives no files. Names that are not wide are read as
// UTF-8.
std::vector<std::wstring> files_of(HDROP drop) {
  std::vector<std::wstring> files;
  HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
  auto* base = static_cast<const char*>(GlobalLock(block));
  if (!base) return files;
  size_t size = GlobalSize(block);
  auto* header = reinterpret_cast<const DROPFILES*>(base);
  if (size >= sizeof(DROPFILES) && header->pFiles >= sizeof(DROPFILES) && header->pFiles < size) {
    if (header->fWide) {
      auto* p = reinterpret_cast<const wchar_t*>(base + header->pFiles);
      auto* end = reinterpret_cast<const wchar_t*>(base + size);
      while (p < end && *p) {
        const wchar_t* start = p;
        while (p < end && *p) ++p;
        files.emplace_back(start, p);
        // Steps over the NUL that ended this name; a second NUL in a row then ends the outer loop.
        ++p;
      }
    } else {
      const char* p = base + header->pFiles;
      const char* end = base + size;
      while (p < end && *p) {
        const char* start = p;
        while (p < end && *p) ++p;
        files.push_back(QString::fromUtf8(start, p - start).toStdWString());
        ++p;
      }
    }
  }
  GlobalUnlock(block);
  return files;
}

// File URLs carry a path's bytes percent-encoded, so a name that is not UTF-8 crosses
// both ways as it is (QString would give it U+FFFD).
QUrl file_url(const std::wstring& path) {
  const QByteArray bytes = QByteArray::fromStdString(win32::wstring_to_utf8(path));
  return QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"));
}

std::wstring local_file_of(const QUrl& url) {
  // The encoded path is pure ASCII, so Latin-1 keeps it intact, and decoding it gives back the
  // path's bytes, whatever their encoding.
  const QByteArray encoded = url.path(QUrl::FullyEncoded).toLatin1();
  return win32::path_to_wstring(QByteArray::fromPercentEncoding(encoded).toStdString());
}

// The program's blocks since EmptyClipboard, as one QMimeData for the desktop.
void publish() {
  QClipboard* board = clipboard();
  if (!board) return;
  // A new QMimeData each time, handed to QClipboard, which takes ownership. When both text formats
  // are set, the wide text wins and the CF_TEXT block is not used.
  auto* mime = new QMimeData();
  if (auto it = g_set.find(CF_UNICODETEXT); it != g_set.end())
    mime->setText(to_unix_lines(wide_text_of(it->second)));
  else if (auto it8 = g_set.find(CF_TEXT); it8 != g_set.end())
    mime->setText(to_unix_lines(utf8_text_of(it8->second)));
  if (auto it = g_set.find(CF_HDROP); it != g_set.end()) {
    QList<QUrl> urls;
    for (const std::wstring& file : files_of(reinterpret_cast<HDROP>(it->second))) urls << file_url(file);
    mime->setUrls(urls);
  }
  board->setMimeData(mime);
}

// Only local file URLs count; any other URL on the clipboard is passed over.
std::vector<std::wstring> clipboard_files() {
  std::vector<std::wstring> files;
  QClipboard* board = clipboard();
  const QMimeData* mime = board ? board->mimeData() : nullptr;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files.push_back(local_file_of(url));
  return files;
}

bool clipboard_has_text() {
  QClipboard* board = clipboard();
  const QMimeData* mime = board ? board->mimeData() : nullptr;
  return mime && mime->hasText();
}

HGLOBAL block_with(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GHND, size);
  if (!block) return nullptr;
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

}  // namespace

namespace win32 {

// One wide character for each path and its NUL, plus one for the empty name that ends the list:
// "a" and "bc" need 1 + 2 + 3 = 6. GHND zero-fills, so the header's other fields stay zero.
HDROP make_hdrop(const std::vector<std::wstring>& paths) {
  size_t chars = 1;
  for (const std::wstring& path : paths) chars += path.size() + 1;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  if (!block) return nullptr;
  auto* base = static_cast<char*>(GlobalLock(block));
  auto* header = reinterpret_cast<DROPFILES*>(base);
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* p = reinterpret_cast<wchar_t*>(base + sizeof(DROPFILES));
  for (const std::wstring& path : paths) {
    std::wmemcpy(p, path.c_str(), path.size() + 1);
    p += path.size() + 1;
  }
  *p = L'\0';
  GlobalUnlock(block);
  return reinterpret_cast<HDROP>(block);
}

}  // namespace win32

// Frees the blocks that GetClipboardData handed out while the clipboard was last open.
BOOL OpenClipboard(HWND) {
  BOOL result = FALSE;
  win32::run_on_ui_thread([&] {
    if (g_open) return;
    g_open = true;
    free_handed_out();
    result = TRUE;
  });
  return result;
}

BOOL CloseClipboard() {
  BOOL result = FALSE;
  win32::run_on_ui_thread([&] {
    if (!g_open) return;
    g_open = false;
    result = TRUE;
  });
  return result;
}

// Both the program's own blocks and the desktop clipboard are cleared, and only while the
// clipboard is open.
BOOL EmptyClipboard() {
  BOOL result = FALSE;
  win32::run_on_ui_thread([&] {
    if (!g_open) return;
    free_set();
    if (QClipboard* board = clipboard()) board->clear();
    result = TRUE;
  });
  return result;
}

// Only the three formats this file turns into QMimeData are taken. The block becomes this file's;
// giving the same handle again for a format does not free it.
HANDLE SetClipboardData(UINT format, HANDLE data) {
  if (!data || (format != CF_TEXT && format != CF_UNICODETEXT && format != CF_HDROP)) return nullptr;
  HANDLE result = nullptr;
  win32::run_on_ui_thread([&] {
    if (!g_open || GlobalSize(data) == 0) return;
    auto it = g_set.find(format);
    if (it != g_set.end() && it->second != data) GlobalFree(it->second);
    g_set[format] = data;
    // Published at once, so that the data is there even before CloseClipboard.
    publish();
    result = data;
  });
  return result;
}

// Each call builds a fresh block from the desktop clipboard, not from g_set. CF_TEXT gets UTF-8
// with its NUL. The caller must not free the block: it is freed on the next OpenClipboard.
HANDLE GetClipboardData(UINT format) {
  HANDLE result = nullptr;
  win32::run_on_ui_thread([&] {
    if (!g_open) return;
    QClipboard* board = clipboard();
    if (!board) return;
    if (format == CF_UNICODETEXT || format == CF_TEXT) {
      if (!clipboard_has_text()) return;
      QString text = to_windows_lines(board->text());
      if (format == CF_UNICODETEXT) {
        std::wstring wide = text.toStdWString();
        result = block_with(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
      } else {
        QByteArray utf8 = text.toUtf8();
        result = block_with(utf8.constData(), static_cast<size_t>(utf8.size()) + 1);
      }
    } else if (format == CF_HDROP) {
      std::vector<std::wstring> files = clipboard_files();
      if (!files.empty()) result = win32::make_hdrop(files);
    }
    if (result) g_handed_out.push_back(result);
  });
  return result;
}

// Unlike the other calls, this one works whether or not the clipboard is open.
BOOL IsClipboardFormatAvailable(UINT format) {
  BOOL result = FALSE;
  win32::run_on_ui_thread([&] {
    if (format == CF_UNICODETEXT || format == CF_TEXT)
      result = clipboard_has_text();
    else if (format == CF_HDROP)
      result = !clipboard_files().empty();
  });
  return result;
}

// The block is parsed again on every call. With index 0xFFFFFFFF the result is the number of
// files; with no buffer it is the name's length without the NUL.
UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR buffer, UINT count) {
  std::vector<std::wstring> files = files_of(drop);
  if (index == 0xFFFFFFFF) return static_cast<UINT>(files.size());
  if (index >= files.size()) return 0;
  const std::wstring& file = files[index];
  if (!buffer || count == 0) return static_cast<UINT>(file.size());
  return static_cast<UINT>(win32::copy_to_buffer(file, buffer, static_cast<int>(count)));
}

// Frees the list unless GetClipboardData handed it out, in which case the next OpenClipboard frees
// it.
void DragFinish(HDROP drop) {
  HGLOBAL block = reinterpret_cast<HGLOBAL>(drop);
  // A list still held by the clipboard stays its own.
  for (HGLOBAL handed : g_handed_out)
    if (handed == block) return;
  GlobalFree(block);
}
