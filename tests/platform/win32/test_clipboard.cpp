// The clipboard: text both ways between the program and the desktop's clipboard, file
// lists as CF_HDROP, and the global blocks that carry them.
#include "platform/win32/win32_clipboard.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_test.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

HGLOBAL wide_block(const std::wstring& text) {
  // The block has room for the final NUL, which the copy includes; a moveable block must be locked
  // to get a pointer to it.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(wchar_t));
  auto* p = static_cast<wchar_t*>(GlobalLock(block));
  std::wmemcpy(p, text.c_str(), text.size() + 1);
  GlobalUnlock(block);
  return block;
}

std::wstring wide_text(HANDLE block) {
  auto* p = static_cast<const wchar_t*>(GlobalLock(block));
  // A handle that cannot be locked, for example a null one, reads as empty text.
  std::wstring text = p ? p : L"";
  GlobalUnlock(block);
  return text;
}

std::vector<std::wstring> dropped(HDROP drop) {
  std::vector<std::wstring> files;
  // An index of 0xFFFFFFFF asks for the number of files rather than a name.
  UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    // The length returned excludes the NUL, so the buffer takes length + 1, and a full copy
    // returns length again.
    UINT length = DragQueryFileW(drop, i, nullptr, 0);
    std::wstring name(length + 1, L'\0');
    EXPECT_EQ(DragQueryFileW(drop, i, name.data(), length + 1), length);
    name.resize(length);
    files.push_back(name);
  }
  return files;
}

class ClipboardTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "sorvelin-clipboard-XXXXXX").string();
    // mkdtemp fills in the X's inside the string's own buffer, so the string then holds the
    // folder's name.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Clearing lets each test start without data left on the clipboard by an earlier test.
    QGuiApplication::clipboard()->clear();
  }
  void TearDown() override {
    // This closes the clipboard in case a failed assertion returned while it was still open.
    CloseClipboard();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(ClipboardTest, TextGoesToTheDesktopWithItsLineEndsAndComesBack) {
  const std::wstring text = L"Täglich \u266B Musik\r\nzweite Zeile";
  ASSERT_TRUE(OpenClipboard(nullptr));
  // While this process has the clipboard open, a second open is refused.
  EXPECT_FALSE(OpenClipboard(nullptr)) << "already open";
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL block = wide_block(text);
  // On success SetClipboardData returns the handle it was given, and the clipboard then holds the
  // text.
  EXPECT_EQ(SetClipboardData(CF_UNICODETEXT, block), block);
  ASSERT_TRUE(CloseClipboard());

  // The desktop side gets LF where the program wrote CR LF.
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Täglich \u266B Musik\nzweite Zeile"));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));

  EXPECT_EQ(GetClipboardData(CF_UNICODETEXT), nullptr) << "not open";
  ASSERT_TRUE(OpenClipboard(nullptr));
  EXPECT_EQ(wide_text(GetClipboardData(CF_UNICODETEXT)), text);
  HANDLE utf8 = GetClipboardData(CF_TEXT);
  ASSERT_NE(utf8, nullptr);
  // CF_TEXT comes back as UTF-8 and keeps the CR LF.
  EXPECT_STREQ(static_cast<const char*>(GlobalLock(utf8)), "T\xC3\xA4glich \xE2\x99\xAB Musik\r\nzweite Zeile");
  GlobalUnlock(utf8);
  EXPECT_EQ(GetClipboardData(CF_HDROP), nullptr);
  ASSERT_TRUE(CloseClipboard());

  // What another program puts there reads back the same way.
  QGuiApplication::clipboard()->setText(QStringLiteral("one\ntwo"));
  ASSERT_TRUE(OpenClipboard(nullptr));
  // Text set on the desktop side reads back with CR LF in place of LF.
  EXPECT_EQ(wide_text(GetClipboardData(CF_UNICODETEXT)), L"one\r\ntwo");
  ASSERT_TRUE(EmptyClipboard());
  // After EmptyClipboard no format is available.
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
}

TEST_F(ClipboardTest, CopiedFilesReadAsADropList) {
  std::vector<std::wstring> files;
  for (const char* name : {"first song.mp3", "zweite \u00DF.ogg"}) {
    // The path is kept as UTF-8 bytes and converted with fromUtf8, so the expected names do not
    // depend on the C locale.
    std::string file = (dir / name).string();  // UTF-8, whatever the C locale says
    std::ofstream(file) << "x";
    files.push_back(QString::fromUtf8(file.c_str()).toStdWString());
  }
  auto* mime = new QMimeData();
  QList<QUrl> urls;
  for (const std::wstring& file : files) urls << QUrl::fromLocalFile(QString::fromStdWString(file));
  urls << QUrl(QStringLiteral("https://example.invalid/remote.mp3"));  // not a file: left out
  mime->setUrls(urls);
  QGuiApplication::clipboard()->setMimeData(mime);

  EXPECT_TRUE(IsClipboardFormatAvailable(CF_HDROP));
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(dropped(drop), files);
  wchar_t small[6];
  // A 6-character buffer takes 5 characters and a NUL, and the call returns 5; index 2 is past the
  // two files, so the call returns 0.
  EXPECT_EQ(DragQueryFileW(drop, 0, small, 6), 5u);
  EXPECT_EQ(std::wstring(small), files[0].substr(0, 5));
  EXPECT_EQ(DragQueryFileW(drop, 2, small, 6), 0u);
  DragFinish(drop);  // the clipboard's own list: kept
  EXPECT_EQ(dropped(drop), files);
  ASSERT_TRUE(CloseClipboard());
}

// A Latin-1 name is not UTF-8: copied or pasted, the list keeps its bytes, and the
// URL the desktop gets names that very file.
TEST_F(ClipboardTest, FilesWhoseNamesAreNotUtf8CrossTheClipboardAsTheyAre) {
  const std::string bytes = (dir / "caf\xE9 #1%.mp3").string();
  std::ofstream(bytes) << "x";
  const std::wstring file = win32::path_to_wstring(bytes);
  // The count covers the name, its NUL and the list's closing NUL; GHND zero-fills the block, so
  // the closing NUL is already in place.
  const size_t chars = file.size() + 2;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* base = static_cast<char*>(GlobalLock(block));
  // pFiles puts the list right after the header, and fWide marks the names as wide characters.
  reinterpret_cast<DROPFILES*>(base)->pFiles = sizeof(DROPFILES);
  reinterpret_cast<DROPFILES*>(base)->fWide = TRUE;
  std::wmemcpy(reinterpret_cast<wchar_t*>(base + sizeof(DROPFILES)), file.c_str(), file.size() + 1);
  GlobalUnlock(block);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(SetClipboardData(CF_HDROP, block), block);
  ASSERT_TRUE(CloseClipboard());

  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_EQ(mime->urls().size(), 1);
  const QByteArray encoded = mime->urls()[0].toEncoded();
  EXPECT_EQ(QByteArray::fromPercentEncoding(encoded).toStdString(), "file://" + bytes);
  // In the encoded URL the non-UTF-8 byte, the space, '#' and '%' are each percent-encoded.
  EXPECT_TRUE(encoded.contains("caf%E9%20%231%25.mp3")) << encoded.toStdString();

  ASSERT_TRUE(OpenClipboard(nullptr));
  auto drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(dropped(drop), std::vector<std::wstring>{file});
  ASSERT_TRUE(CloseClipboard());
  // And as another program puts it there.
  auto* theirs = new QMimeData();
  // Every byte but '/' is percent-encoded here.
  theirs->setUrls({QUrl::fromEncoded("file://" + QByteArray::fromStdString(bytes).toPercentEncoding("/"))});
  QGuiApplication::clipboard()->setMimeData(theirs);
  ASSERT_TRUE(OpenClipboard(nullptr));
  drop = static_cast<HDROP>(GetClipboardData(CF_HDROP));
  ASSERT_NE(drop, nullptr);
  EXPECT_EQ(dropped(drop), std::vector<std::wstring>{file});
  ASSERT_TRUE(CloseClipboard());
}

TEST_F(ClipboardTest, AProgramsDropListBecomesFileUrls) {
  std::vector<std::wstring> files{(dir / "a.mp3").wstring(), (dir / "b.mp3").wstring()};
  // The extra 3 characters are a NUL after each of the two names plus the NUL that closes the
  // list.
  size_t chars = files[0].size() + files[1].size() + 3;
  HGLOBAL block = GlobalAlloc(GHND, sizeof(DROPFILES) + chars * sizeof(wchar_t));
  auto* base = static_cast<char*>(GlobalLock(block));
  auto* header = reinterpret_cast<DROPFILES*>(base);
  header->pFiles = sizeof(DROPFILES);
  header->fWide = TRUE;
  auto* list = reinterpret_cast<wchar_t*>(base + sizeof(DROPFILES));
  std::wmemcpy(list, files[0].c_str(), files[0].size() + 1);
  std::wmemcpy(list + files[0].size() + 1, files[1].c_str(), files[1].size() + 1);
  GlobalUnlock(block);
  EXPECT_EQ(GlobalSize(block), sizeof(DROPFILES) + chars * sizeof(wchar_t));

  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  ASSERT_EQ(SetClipboardData(CF_HDROP, block), block);
  ASSERT_TRUE(CloseClipboard());
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(mime, nullptr);
  ASSERT_EQ(mime->urls().size(), 2);
  EXPECT_EQ(mime->urls()[1].toLocalFile().toStdWString(), files[1]);

  // A freed or foreign handle is refused, not freed again.
  HGLOBAL spare = GlobalAlloc(GPTR, 8);
  EXPECT_EQ(GlobalFree(spare), nullptr);
  EXPECT_EQ(GlobalFree(spare), spare);
  EXPECT_EQ(GlobalLock(spare), nullptr);
}

}  // namespace
