// Putting text and copied files on the clipboard as a user's programs do.
#pragma once

#include "platform/win32/win32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace test_clipboard {

inline HGLOBAL block_of(const void* bytes, size_t size) {
  HGLOBAL block = GlobalAlloc(GHND, size);
  std::memcpy(GlobalLock(block), bytes, size);
  GlobalUnlock(block);
  return block;
}

inline void copy_text(const std::wstring& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_UNICODETEXT, block_of(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
  CloseClipboard();
}

// As a file manager copies: a file list, and the names as text beside it.
inline void copy_files(const std::vector<std::wstring>& files) {
  std::wstring names;
  for (const std::wstring& f : files) names += f + L'\0';
  names += L'\0';
  std::vector<char> bytes(sizeof(DROPFILES) + names.size() * sizeof(wchar_t));
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(bytes.data(), &header, sizeof header);
  std::memcpy(bytes.data() + sizeof header, names.data(), names.size() * sizeof(wchar_t));
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  SetClipboardData(CF_HDROP, block_of(bytes.data(), bytes.size()));
  const std::wstring text = L"/not/these/names.mp3";
  SetClipboardData(CF_UNICODETEXT, block_of(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
  CloseClipboard();
}

}  // namespace test_clipboard
