// "Test YouTube playback" from the real main window's menu: the box for a working yt-dlp
// (its version without line ends, the video engine, the log's real place), for a file
// that does not run, and for none found (the real places, in the order they are searched).
#include "main_window_fixture.h"

#include "core/log.h"
#include "ids/command_ids.h"
#include "playback/libmpv_loader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class YtdlpSelfTest : public main_window_test::MainWindowTest {
 protected:
  void TearDown() override {
    g_ytdlp_path.clear();
    g_libmpv_state = -1;
    MainWindowTest::TearDown();
  }
  // A file at `name` in the test's folder, with that mode.
  std::wstring program(const std::string& name, const std::string& text, fs::perms mode = fs::perms(0755)) {
    const fs::path path = root / "bin" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    fs::permissions(path, mode);
    return path.wstring();
  }
  // The one box the command shows.
  win32_test::MessageBoxRecord run_test() {
    win32_test::clear_message_boxes();
    win32_test::answer_next_message_box(IDOK);
    EXPECT_TRUE(win32_test::choose_menu_command(main, IDM_TEST_YOUTUBE));
    win32_test::pump_until([] { return !win32_test::message_boxes().empty(); });
    EXPECT_EQ(win32_test::message_boxes().size(), 1u);
    return win32_test::message_boxes().empty() ? win32_test::MessageBoxRecord{} : win32_test::message_boxes().back();
  }
};

TEST_F(YtdlpSelfTest, AWorkingYtdlpShowsItsVersionTheVideoEngineAndTheLog) {
  struct Case {
    const char* name;
    std::string file_name;
    std::string output;
    int libmpv_state;
    const wchar_t* engine;
  };
  const Case cases[] = {
      {"a version ended by CR LF", "yt-dlp", "2024.08.06\r\n", 1, L"available"},
      {"blanks and line ends after it", "yt-dlp", "2024.08.06 \n\r\n  ", 1, L"available"},
      {"no video library", "yt-dlp", "2024.08.06\n", 0, L"not available"},
      {"a name a shell would split", "yt dlp \"$(x)\" & more", "2023.11.16\n", 1, L"available"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string printf_text;
    for (char ch : c.output) printf_text += ch == '\r' ? "\\r" : ch == '\n' ? "\\n" : std::string(1, ch);
    g_ytdlp_path = program(c.file_name, "#!/bin/sh\n[ \"$1\" = --version ] && [ $# -eq 1 ] || exit 2\nprintf '" +
                                            printf_text + "'\n");
    g_libmpv_state = c.libmpv_state;
    const auto box = run_test();
    std::string version = c.output;
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r' || version.back() == ' '))
      version.pop_back();
    EXPECT_EQ(box.text, L"yt-dlp is working.\n\nPath: " + g_ytdlp_path + L"\nVersion: " +
                            win32::utf8_to_wstring(version) + L"\n\nlibmpv (for video / fallback): " + c.engine +
                            L"\n\nIf a YouTube video still fails, check the log file at:\n" +
                            (root / "Sorvelin" / "sorvelin.log").wstring());
    EXPECT_EQ(box.caption, L"Test YouTube playback");
    EXPECT_EQ(box.type & 0xF0u, UINT(MB_ICONINFORMATION));
    EXPECT_EQ(box.owner, main);
  }
}

TEST_F(YtdlpSelfTest, AFileThatDoesNotRunIsPresentButFailedToRun) {
  struct Case {
    const char* name;
    std::string text;
    fs::perms mode;
  };
  const Case cases[] = {
      {"not a program", "just some text\n", fs::perms(0755)},
      {"not executable", "#!/bin/sh\necho 2024.08.06\n", fs::perms(0644)},
      {"prints nothing", "#!/bin/sh\nexit 0\n", fs::perms(0755)},
      {"prints only line ends", "#!/bin/sh\nprintf '\\r\\n \\n'\n", fs::perms(0755)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_ytdlp_path = program("yt-dlp", c.text, c.mode);
    const auto box = run_test();
    EXPECT_EQ(box.text, L"yt-dlp is present but failed to run.\n\nPath: " + g_ytdlp_path);
    EXPECT_EQ(box.type & 0xF0u, UINT(MB_ICONERROR));
  }
}

TEST_F(YtdlpSelfTest, WithoutYtdlpTheBoxNamesThePlacesSearchedInOrder) {
  // None anywhere: not in the data folder, beside the program or on PATH.
  const char* old_path = std::getenv("PATH");
  const std::string kept = old_path ? old_path : "";
  fs::create_directories(root / "empty");
  setenv("PATH", (root / "empty").c_str(), 1);
  const std::wstring found = find_ytdlp();
  setenv("PATH", kept.c_str(), 1);
  ASSERT_EQ(found, L"");
  // Also a path found at start whose file has gone since.
  for (const std::wstring& path : {found, (root / "gone" / "yt-dlp").wstring()}) {
    SCOPED_TRACE(win32::wstring_to_utf8(path));
    g_ytdlp_path = path;
    const auto box = run_test();
    // The program's folder is where set_module_path_for_tests put it.
    EXPECT_EQ(box.text, L"yt-dlp not found.\n\nSorvelin looks for it in:\n  - " +
                            (root / "Sorvelin" / "yt-dlp").wstring() + L"\n  - " + (root / "lib" / "yt-dlp").wstring() +
                            L"\n  - " + (root / "yt-dlp").wstring() + L"\n  - system PATH");
    EXPECT_EQ(box.type & 0xF0u, UINT(MB_ICONWARNING));
  }
}

}  // namespace
