// The settings saved as the window closes: a save that cannot be written is said
// before the program ends, and the file keeps what it held.
#include "core/main_window_handles.h"
#include "main_window_fixture.h"
#include "support/small_file_system.h"

#include "platform/win32/win32_system.h"

#include <sys/stat.h>

namespace {

// Each way the disk fails during the run, with the reason the box gives.
struct DiskFault {
  const char* name;
  std::string (*strike)(test_fs::SmallFileSystem& fs);
  const wchar_t* reason;
};

const DiskFault kDiskFaults[] = {
    {"AFullDisk",
     [](test_fs::SmallFileSystem& fs) {
       fs.fill();
       return std::string();
     },
     L"The disk is full."},
    {"AReadOnlyFolder", [](test_fs::SmallFileSystem& fs) { return fs.make_read_only(); },
     L"The folder or the file cannot be written."},
    // Made read-only by the user, which root's rights would pass.
    {"AFileMadeReadOnly",
     [](test_fs::SmallFileSystem&) {
       chmod(win32::wstring_to_utf8(g_ini_path).c_str(), 0444);
       return std::string();
     },
     L"The folder or the file cannot be written."},
};

void PrintTo(const DiskFault& fault, std::ostream* out) { *out << fault.name; }

const char kOldSettings[] = "[Playback]\nVolume=40\n[Custom]\nFoo=bar\n";

// An installed copy whose settings folder is on a small medium of its own; the database
// stays in the data folder, so nothing holds the medium open.
class SettingsSavedAtClose : public main_window_test::MainWindowTest, public testing::WithParamInterface<DiskFault> {
 protected:
  void before_window() override {
    std::ofstream(root / "installed.txt") << "";
    medium_failure_ = fs_.mount_at((root / "medium").string());
    if (!medium_failure_.empty()) return;
    setenv("XDG_CONFIG_HOME", (root / "medium").c_str(), 1);
    std::filesystem::create_directories(root / "medium" / "Sorvelin");
    std::ofstream(root / "medium" / "Sorvelin" / "Sorvelin.ini", std::ios::binary) << kOldSettings;
    load_settings();
  }
  void TearDown() override {
    // The window's own save comes first, then the medium goes, then the folder.
    if (IsWindow(main)) DestroyWindow(main);
    win32_test::pump();
    fs_.unmount();
    main_window_test::MainWindowTest::TearDown();
  }
  std::string ini_text() const {
    std::ifstream in(root / "medium" / "Sorvelin" / "Sorvelin.ini", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  test_fs::SmallFileSystem fs_;
  std::string medium_failure_;
};

TEST_P(SettingsSavedAtClose, AFailedSaveIsSaidBeforeTheEndAndTheOldFileStaysWhole) {
  if (!medium_failure_.empty()) GTEST_SKIP() << medium_failure_;
  EXPECT_EQ(g_ini_path, (root / "medium" / "Sorvelin" / "Sorvelin.ini").wstring());
  EXPECT_FLOAT_EQ(g_volume, 0.4f);
  const std::string why = GetParam().strike(fs_);
  if (!why.empty()) GTEST_SKIP() << why;

  g_volume = 0.7f;
  win32_test::clear_message_boxes();
  win32_test::answer_next_message_box(IDOK);
  DestroyWindow(main);
  win32_test::pump();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const win32_test::MessageBoxRecord box = win32_test::message_boxes()[0];
  EXPECT_EQ(box.result, IDOK);
  EXPECT_EQ(box.caption, g_app_title);
  EXPECT_EQ(box.text.find(L"The settings could not be saved to:"), 0u) << win32::wstring_to_utf8(box.text);
  EXPECT_NE(box.text.find(g_ini_path), std::wstring::npos);
  EXPECT_NE(box.text.find(GetParam().reason), std::wstring::npos);
  EXPECT_NE(box.text.find(L"The changes made in this session are lost"), std::wstring::npos);
  EXPECT_EQ(ini_text(), kOldSettings);
}

// A close from a signal has nobody to answer a box: the failure waits in a note beside
// the log, and the next window tells it once.
TEST_P(SettingsSavedAtClose, AFailedSaveAtACloseFromOutsideIsToldAtTheNextStart) {
  if (!medium_failure_.empty()) GTEST_SKIP() << medium_failure_;
  const std::string why = GetParam().strike(fs_);
  if (!why.empty()) GTEST_SKIP() << why;
  const std::filesystem::path note = root / "Sorvelin" / "settings-not-saved.txt";

  g_volume = 0.7f;
  win32_test::clear_message_boxes();
  ASSERT_TRUE(request_main_window_close());
  ASSERT_TRUE(win32_test::pump_until([&] { return !IsWindow(main); }, 20000));
  EXPECT_TRUE(win32_test::message_boxes().empty());
  EXPECT_TRUE(std::filesystem::exists(note));
  EXPECT_EQ(ini_text(), kOldSettings);

  win32_test::answer_next_message_box(IDOK);
  main = create_main_window(GetModuleHandleW(nullptr));
  ASSERT_NE(main, nullptr);
  win32_test::pump();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const std::wstring text = win32_test::message_boxes()[0].text;
  EXPECT_EQ(text.find(L"When Sorvelin last closed, the settings could not be saved to:"), 0u)
      << win32::wstring_to_utf8(text);
  EXPECT_NE(text.find(g_ini_path), std::wstring::npos);
  EXPECT_NE(text.find(GetParam().reason), std::wstring::npos);
  EXPECT_NE(text.find(L"The changes made in that session are lost"), std::wstring::npos);
  EXPECT_FALSE(std::filesystem::exists(note)) << "told once";

  // The window's own close still shows its box.
  win32_test::clear_message_boxes();
  win32_test::answer_next_message_box(IDOK);
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(note));
}

INSTANTIATE_TEST_SUITE_P(Faults, SettingsSavedAtClose, testing::ValuesIn(kDiskFaults),
                         [](const testing::TestParamInfo<DiskFault>& info) { return std::string(info.param.name); });

// The French box, and a close whose save goes through says nothing.
class SettingsSavedAtCloseInFrench : public SettingsSavedAtClose {};

TEST_F(SettingsSavedAtCloseInFrench, TheBoxSpeaksTheUsersLanguageAndAGoodSaveShowsNone) {
  if (!medium_failure_.empty()) GTEST_SKIP() << medium_failure_;
  set_language("fr");
  g_language_setting = "fr";
  win32_test::clear_message_boxes();
  DestroyWindow(main);
  win32_test::pump();
  EXPECT_TRUE(win32_test::message_boxes().empty());
  EXPECT_NE(ini_text().find("Language=fr"), std::string::npos);

  main = create_main_window(GetModuleHandleW(nullptr));
  ASSERT_NE(main, nullptr);
  win32_test::pump();
  fs_.fill();
  g_volume = 0.55f;  // a save that changes nothing writes nothing
  win32_test::answer_next_message_box(IDOK);
  DestroyWindow(main);
  win32_test::pump();
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  const std::wstring text = win32_test::message_boxes()[0].text;
  EXPECT_EQ(text.find(L"Les réglages n'ont pas pu être enregistrés dans :"), 0u) << win32::wstring_to_utf8(text);
  EXPECT_NE(text.find(L"Le disque est plein."), std::wstring::npos);
  EXPECT_NE(text.find(L"Les modifications de cette session sont perdues"), std::wstring::npos);
  set_language("en");
}

}  // namespace
