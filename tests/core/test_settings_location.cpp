// Where the settings file lives: beside a portable copy, in the user's configuration
// folder for an installed one, and never beside an executable in a folder nobody may
// write.
#include "core/settings.h"
#include "settings_test_support.h"

#include "platform/win32/win32_system.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using settings_test::read_file;
using settings_test::saved_value;
using settings_test::write_file;

class SettingsLocation : public settings_test::SettingsTest {};

TEST_F(SettingsLocation, PortableCopyKeepsItsFileBesideTheExecutable) {
  EXPECT_FALSE(is_installed_copy());
  load_settings();
  EXPECT_EQ(win32::wstring_to_utf8(g_ini_path), portable_ini());
  save_settings();
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Volume"), "100");
  EXPECT_FALSE(std::filesystem::exists(config_ + "/Sorvelin"));
}

TEST_F(SettingsLocation, MarkerBesideTheExecutableMovesTheFileToTheUserFolder) {
  struct Marker {
    const char* name;
    bool folder;
  };
  for (const Marker marker : {Marker{"a file", false}, Marker{"a folder", true}}) {
    SCOPED_TRACE(marker.name);
    std::filesystem::remove_all(config_ + "/Sorvelin");
    std::filesystem::remove_all(bin_ + "installed.txt");
    if (marker.folder) {
      std::filesystem::create_directories(bin_ + "installed.txt");
    } else {
      write_file(bin_ + "installed.txt", "");
    }
    EXPECT_TRUE(is_installed_copy());
    load_settings();
    EXPECT_EQ(win32::wstring_to_utf8(g_ini_path), installed_ini());
    // Made at the first start, before anything is saved.
    EXPECT_TRUE(std::filesystem::is_directory(config_ + "/Sorvelin"));
    save_settings();
    EXPECT_EQ(saved_value(installed_ini(), "Playback", "Volume"), "100");
    EXPECT_FALSE(std::filesystem::exists(portable_ini()));
  }
}

TEST_F(SettingsLocation, PortableAndInstalledFilesAreIndependent) {
  write_file(portable_ini(), "[Playback]\nVolume=30\n");
  write_file(installed_ini(), "[Playback]\nVolume=70\n");
  load_settings();
  EXPECT_FLOAT_EQ(g_volume, 0.30f);
  write_file(bin_ + "installed.txt", "");
  load_settings();
  EXPECT_FLOAT_EQ(g_volume, 0.70f);
  g_volume = 0.5f;
  save_settings();
  EXPECT_EQ(saved_value(installed_ini(), "Playback", "Volume"), "50");
  EXPECT_EQ(saved_value(portable_ini(), "Playback", "Volume"), "30");
}

TEST_F(SettingsLocation, ExecutableFolderThatCannotBeWrittenCountsAsInstalled) {
  // /proc refuses new files even to root; a folder made read-only is read-only to root too.
  const std::vector<std::string> folders = {"/proc/self/", bin_};
  chmod(bin_.c_str(), 0555);
  for (const std::string& folder : folders) {
    SCOPED_TRACE(folder);
    set_module_path_for_tests(win32::utf8_to_wstring(folder + "sorvelin"));
    EXPECT_TRUE(is_installed_copy());
    load_settings();
    EXPECT_EQ(win32::wstring_to_utf8(g_ini_path), installed_ini());
    save_settings();
    EXPECT_EQ(saved_value(installed_ini(), "Advanced", "BufferSize"), "500");
  }
  chmod(bin_.c_str(), 0755);
}

// A portable copy in a folder made read-only still reads its own settings; its save
// fails, and the user's folder is not taken instead.
TEST_F(SettingsLocation, APortableCopyInAReadOnlyFolderKeepsItsOwnFile) {
  write_file(portable_ini(), "[Playback]\nVolume=30\n");
  chmod(bin_.c_str(), 0555);
  EXPECT_FALSE(is_installed_copy());
  load_settings();
  EXPECT_EQ(win32::wstring_to_utf8(g_ini_path), portable_ini());
  EXPECT_FLOAT_EQ(g_volume, 0.30f);
  g_volume = 0.5f;
  DWORD error = 0;
  EXPECT_FALSE(save_settings(&error));
  EXPECT_EQ(error, DWORD(ERROR_ACCESS_DENIED));
  EXPECT_EQ(read_file(portable_ini()), "[Playback]\nVolume=30\n");
  EXPECT_FALSE(std::filesystem::exists(installed_ini()));
  chmod(bin_.c_str(), 0755);
}

}  // namespace
