// A folder of the test's own, with files written as raw bytes under wide names.
#pragma once

#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace playback_test {

class TempFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/tmp/sorvelin-playback-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_utf8 = pattern;
    root = win32::utf8_to_wstring(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(root_utf8); }

  // The full path of `relative`, with its folders made and `bytes` as its content.
  std::wstring write(const std::wstring& relative, const std::string& bytes = "") {
    const std::wstring path = at(relative);
    const std::filesystem::path native(win32::wstring_to_utf8(path));
    std::filesystem::create_directories(native.parent_path());
    std::ofstream(native, std::ios::binary) << bytes;
    return path;
  }
  std::wstring make_folder(const std::wstring& relative) {
    std::filesystem::create_directories(win32::wstring_to_utf8(at(relative)));
    return at(relative);
  }
  std::wstring at(const std::wstring& relative) const { return root + L"/" + relative; }

  std::string root_utf8;
  std::wstring root;
};

}  // namespace playback_test
