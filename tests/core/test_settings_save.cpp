// Saving as a whole: one rewrite of the file for every key, what a killed save left
// behind is cleared at the next start, and a save that cannot be written says so and
// leaves the old file whole.
#include "core/settings.h"
#include "platform/win32/win32_system.h"
#include "settings_test_support.h"
#include "support/small_file_system.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <filesystem>
#include <string>

namespace {

using settings_test::read_file;
using settings_test::saved_value;
using settings_test::write_file;

class SettingsSave : public settings_test::SettingsTest {};

// How many temporary files of the settings file were renamed (each is a rewrite; their
// names differ, so the kernel folds no two events into one).
int rewrites_seen(int watch) {
  const std::string prefix = ".Sorvelin.ini.";
  alignas(inotify_event) char buffer[64 * 1024];
  int count = 0;
  for (;;) {
    const ssize_t n = read(watch, buffer, sizeof buffer);
    if (n <= 0) return count;
    for (ssize_t at = 0; at < n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      if ((event->mask & IN_MOVED_FROM) && event->len && std::string(event->name).rfind(prefix, 0) == 0) ++count;
      at += ssize_t(sizeof(inotify_event) + event->len);
    }
  }
}

TEST_F(SettingsSave, OneSaveRewritesTheFileOnce) {
  write_file(portable_ini(), "[Playback]\nVolume=40\n[Custom]\nFoo=bar\n");
  load_settings();
  g_volume = 0.7f;
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, bin_.c_str(), IN_MOVED_FROM), 0);
  save_settings();
  EXPECT_EQ(rewrites_seen(watch), 1);
  close(watch);
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Volume"), "70");
  EXPECT_EQ(saved_value(portable_ini(), "Custom", "Foo"), "bar");
  EXPECT_EQ(saved_value(portable_ini(), "General", "Language"), "en");
}

TEST_F(SettingsSave, AStartClearsWhatAKilledSaveLeft) {
  write_file(portable_ini(), "[Playback]\nVolume=40\n");
  const std::string left = bin_ + ".Sorvelin.ini.Xy12Zq";
  write_file(left, "[Playback]\nVol");
  const utimbuf old{time(nullptr) - 120, time(nullptr) - 120};
  ASSERT_EQ(utime(left.c_str(), &old), 0);
  load_settings();
  EXPECT_FALSE(std::filesystem::exists(left));
  EXPECT_FLOAT_EQ(g_volume, 0.4f);
}

// Each way the file cannot be written, with the error the save gives.
struct Unwritable {
  const char* name;
  // Sets the folders up and returns why the way cannot be had here, or nothing.
  std::string (*prepare)(const std::string& root, test_fs::SmallFileSystem& fs);
  // Done once the settings are loaded: the fault comes during the run.
  std::string (*strike)(test_fs::SmallFileSystem& fs);
  DWORD error;
};

// The executable's folder on a small medium, with an older settings file beside it.
std::string program_on_a_medium(const std::string& root, test_fs::SmallFileSystem& fs) {
  const std::string why = fs.mount_at(root + "/medium");
  if (!why.empty()) return why;
  write_file(root + "/medium/bin/Sorvelin.ini", "[Playback]\nVolume=40\n[Custom]\nFoo=bar\n");
  set_module_path_for_tests(win32::utf8_to_wstring(root + "/medium/bin/sorvelin"));
  return std::string();
}

std::string nothing_more(test_fs::SmallFileSystem&) { return std::string(); }

const Unwritable kUnwritable[] = {
    {"AFullDisk", program_on_a_medium,
     [](test_fs::SmallFileSystem& fs) {
       fs.fill();
       return std::string();
     },
     ERROR_DISK_FULL},
    {"AReadOnlyFolder", program_on_a_medium, [](test_fs::SmallFileSystem& fs) { return fs.make_read_only(); },
     ERROR_WRITE_PROTECT},
    // A folder where the file should be: its reading fails before anything is written.
    {"AFolderNamedLikeTheFile",
     [](const std::string& root, test_fs::SmallFileSystem&) {
       std::filesystem::create_directories(root + "/bin/Sorvelin.ini");
       return std::string();
     },
     nothing_more, ERROR_ACCESS_DENIED},
    // Made read-only by the user: a rename would replace the file, and root may write anywhere.
    {"AFileMadeReadOnly",
     [](const std::string& root, test_fs::SmallFileSystem&) {
       write_file(root + "/bin/Sorvelin.ini", "[Playback]\nVolume=40\n");
       chmod((root + "/bin/Sorvelin.ini").c_str(), 0444);
       return std::string();
     },
     nothing_more, ERROR_ACCESS_DENIED},
    {"AFolderMadeReadOnly",
     [](const std::string& root, test_fs::SmallFileSystem&) {
       write_file(root + "/bin/Sorvelin.ini", "[Playback]\nVolume=40\n");
       chmod((root + "/bin").c_str(), 0555);
       return std::string();
     },
     nothing_more, ERROR_ACCESS_DENIED},
};

void PrintTo(const Unwritable& way, std::ostream* out) { *out << way.name; }

class UnwritableSettings : public settings_test::SettingsTest, public testing::WithParamInterface<Unwritable> {
 protected:
  void TearDown() override {
    fs_.unmount();
    settings_test::SettingsTest::TearDown();
  }
  test_fs::SmallFileSystem fs_;
};

TEST_P(UnwritableSettings, TheSaveFailsWithItsReasonAndTheOldFileStaysWhole) {
  std::string why = GetParam().prepare(root_, fs_);
  if (!why.empty()) GTEST_SKIP() << why;
  load_settings();
  EXPECT_FLOAT_EQ(g_volume, std::filesystem::is_regular_file(g_ini_path) ? 0.4f : 1.0f);
  const std::string old = read_file(win32::wstring_to_utf8(g_ini_path));
  why = GetParam().strike(fs_);
  if (!why.empty()) GTEST_SKIP() << why;

  g_volume = 0.7f;
  DWORD error = 0;
  EXPECT_FALSE(save_settings(&error));
  EXPECT_EQ(error, GetParam().error);
  EXPECT_EQ(read_file(win32::wstring_to_utf8(g_ini_path)), old);
  // No half-written temporary file is left beside it.
  const std::filesystem::path folder = std::filesystem::path(win32::wstring_to_utf8(g_ini_path)).parent_path();
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ignored))
    EXPECT_EQ(entry.path().filename().string().rfind(".Sorvelin.ini.", 0), std::string::npos) << entry.path();
  // A failed save is not taken for a good one later either.
  EXPECT_FALSE(save_settings(&error));
}

INSTANTIATE_TEST_SUITE_P(Ways, UnwritableSettings, testing::ValuesIn(kUnwritable),
                         [](const testing::TestParamInfo<Unwritable>& info) { return std::string(info.param.name); });

TEST_F(SettingsSave, AGoodSaveSaysSo) {
  load_settings();
  DWORD error = 12345;
  EXPECT_TRUE(save_settings(&error));
  EXPECT_EQ(error, 12345u);
  EXPECT_TRUE(std::filesystem::exists(portable_ini()));
}

}  // namespace
