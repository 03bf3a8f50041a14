// The File menu's Recent Files submenu through the real main window: filled as the
// menu opens, its commands play the file they name, in English and in French, and the
// list is kept in the settings file from one run to the next.
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/recent_files.h"
#include "core/settings.h"
#include "ids/command_ids.h"
#include "main_window_fixture.h"
#include "playback/play_entry.h"
#include "support/media_files.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Texts = std::vector<std::wstring>;

// Empties the shared player globals around each window, so no playlist entry or recent file left
// by an earlier test shows in the menu; every test reaches the window through its menus and
// messages.
class RecentFilesTest : public main_window_test::MainWindowTest {
 protected:
  void before_window() override {
    g_playlist.clear();
    g_current_index = -1;
    g_load_folder = false;
    g_recent_files.clear();
  }
  // English is restored before the base teardown, so a test that switched to French leaves later
  // tests expecting English texts.
  void TearDown() override {
    set_language("en");
    main_window_test::MainWindowTest::TearDown();
    g_playlist.clear();
    g_current_index = -1;
  }
  // Writes a short WAV at `name` under the test folder, making its parent folders first, and
  // returns its full wide path.
  std::wstring tone(const std::string& name) {
    std::filesystem::create_directories((root / name).parent_path());
    std::ofstream(root / name, std::ios::binary) << test_files::tone_wav(2, 1000, 1, 100);
    return (root / name).wstring();
  }
  // Each file as the play list of its own, played as every play does.
  void play_each(const std::vector<std::wstring>& files) {
    // Each file becomes the whole playlist and goes through play_index, the same path a user's
    // play takes; that path is what fills the recent list.
    for (const std::wstring& file : files) {
      g_playlist = {file};
      g_current_index = -1;
      play_index(0, true);
    }
  }
  HMENU file_menu() const { return GetSubMenu(GetMenu(main), 0); }
  // Takes the first submenu found in the File menu; it is nullptr when the File menu has none.
  HMENU recent_menu() const {
    for (int i = 0; i < GetMenuItemCount(file_menu()); ++i)
      if (HMENU sub = GetSubMenu(file_menu(), i)) return sub;
    return nullptr;
  }
  // The File menu opens: what its submenu shows then.
  Texts shown() {
    // The window fills the submenu on WM_INITMENUPOPUP (position 0, not the system menu), so the
    // texts are read only after this message.
    SendMessageW(main, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(file_menu()), MAKELPARAM(0, FALSE));
    return win32_test::menu_item_texts(recent_menu());
  }
  void switch_language(const char* code) {
    set_language(code);
    // The menu that already exists is retranslated and redrawn; only setting the language would
    // leave its old texts.
    translate_menu(GetMenu(main));
    DrawMenuBar(main);
  }
  // Chosen as a user would, through the opened menus.
  void choose(int command) {
    // Opens the File menu first, so the submenu holds the current entries before the command is
    // chosen from it.
    shown();
    ASSERT_TRUE(win32_test::choose_menu_command(main, command)) << command;
    win32_test::pump();
  }
};

TEST_F(RecentFilesTest, AnEmptyListShowsOneGreyedItem) {
  EXPECT_EQ(shown(), (Texts{L"(Empty)"}));
  // The placeholder carries ID 0 and is greyed, so choosing it sends no recent-file command.
  EXPECT_EQ(GetMenuItemID(recent_menu(), 0), 0u);
  EXPECT_NE(GetMenuState(recent_menu(), 0, MF_BYPOSITION) & MF_GRAYED, 0u);
  switch_language("fr");
  EXPECT_EQ(shown(), (Texts{L"(Vide)"}));
}

TEST_F(RecentFilesTest, TheEleventhFilePushesOutTheOldestAndTheMnemonicsRunOneToNineThenZero) {
  std::vector<std::wstring> files;
  // Each file sits in its own folder, f0 to f10; only the name is expected in the menu.
  for (int i = 0; i < 11; ++i) files.push_back(tone("f" + std::to_string(i) + "/song " + std::to_string(i) + ".wav"));
  play_each(files);
  Texts expected;
  for (int i = 0; i < 10; ++i)
    expected.push_back(L"&" + std::to_wstring((i + 1) % 10) + L" song " + std::to_wstring(10 - i) + L".wav");
  EXPECT_EQ(shown(), expected);
  // IDs run on from IDM_RECENT_FILE_FIRST by position, newest at the first ID.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(GetMenuItemID(recent_menu(), i), UINT(IDM_RECENT_FILE_FIRST + i));
}

// Which plays leave which list, newest first, by file name.
struct ListCase {
  const char* name;
  std::vector<const char*> played;  // names under the test's folder, or URLs
  Texts shown;
};

// Gives gtest the case name to print in failures instead of the struct's bytes.
void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

const ListCase kListCases[] = {
    {"APlayedAgainFileMovesToTheFront", {"a/x.wav", "b/y.wav", "a/x.wav"}, {L"&1 x.wav", L"&2 y.wav"}},
    // The file system tells case apart: two files, not one.
    {"NamesEqualButForCaseStayApart", {"a.wav", "b.wav", "A.WAV"}, {L"&1 A.WAV", L"&2 b.wav", L"&3 a.wav"}},
    {"TheSameNameInTwoFoldersIsTwoEntries", {"one/song.wav", "two/song.wav"}, {L"&1 song.wav", L"&2 song.wav"}},
    {"ALongNameIsShownWholeWithoutItsFolder",
     {"deep/folder/A very long file name that goes on and on, far beyond what a menu usually shows.wav"},
     {L"&1 A very long file name that goes on and on, far beyond what a menu usually shows.wav"}},
    {"AnAmpersandInTheNameIsShownNotTakenAsAMnemonic", {"Tom & Jerry.wav"}, {L"&1 Tom && Jerry.wav"}},
    {"AFileThatDoesNotOpenAddsNothing", {"a.wav", "missing.wav"}, {L"&1 a.wav"}},
};

class RecentListTest : public RecentFilesTest, public testing::WithParamInterface<ListCase> {};

TEST_P(RecentListTest, TheMenuListsThePlayedFiles) {
  std::vector<std::wstring> paths;
  for (const char* name : GetParam().played) {
    const std::string n = name;
    // "missing.wav" gets a path under the folder but no file is written, so its play fails.
    paths.push_back(n == "missing.wav" ? (root / n).wstring() : tone(n));
  }
  play_each(paths);
  EXPECT_EQ(shown(), GetParam().shown);
  // The French menu is filled the same way.
  switch_language("fr");
  EXPECT_EQ(shown(), GetParam().shown);
}

// Each case's name becomes its test name, so names must stay letters and digits as gtest requires.
INSTANTIATE_TEST_SUITE_P(Cases, RecentListTest, testing::ValuesIn(kListCases),
                         [](const testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

TEST_F(RecentFilesTest, AUrlAddsNothing) {
  const std::wstring file = tone("a.wav");
  play_each({file});
  for (const wchar_t* url : {L"http://127.0.0.1:9/stream.mp3", L"https://example.invalid/a.wav", L"ftp://host/x.wav",
                             L"mms://host/live", L""})
    add_recent_file(url);
  EXPECT_EQ(g_recent_files, std::vector<std::wstring>{file});
}

TEST_F(RecentFilesTest, AfterTwoLanguageSwitchesEachEntryStillOpensItsOwnFile) {
  const std::vector<std::wstring> files = {tone("a.wav"), tone("b.wav"), tone("c.wav")};
  play_each(files);
  // Four switches enter each language twice.
  for (const char* code : {"fr", "en", "fr", "en"}) {
    switch_language(code);
    SCOPED_TRACE(code);
    // Newest first: 6000 is c.wav, 6002 a.wav. Each choice moves its file to the front.
    const std::vector<std::wstring> before = g_recent_files;
    for (int i : {2, 0, 1}) {
      // The expected file is read before each choice because the choice reorders the list. From
      // [c,b,a]: 2 picks a, giving [a,c,b]; 0 picks a, leaving it unchanged; 1 picks c, giving
      // [c,a,b].
      const std::wstring expected = g_recent_files[static_cast<size_t>(i)];
      choose(IDM_RECENT_FILE_FIRST + i);
      EXPECT_EQ(g_playlist, std::vector<std::wstring>{expected});
      EXPECT_EQ(g_current_index, 0);
      EXPECT_EQ(g_opened_entry, expected);
      EXPECT_EQ(g_recent_files.front(), expected);
    }
    // Choosing moves an entry to the front without adding a second copy.
    EXPECT_EQ(g_recent_files.size(), before.size());
  }
}

// The command right after the last entry, and the last one of a full list.
TEST_F(RecentFilesTest, ACommandBeyondTheListDoesNothing) {
  play_each({tone("a.wav"), tone("b.wav"), tone("c.wav")});
  const std::vector<std::wstring> list = g_playlist;
  // With three entries this is FIRST+3, an ID that no entry has.
  SendMessageW(main, WM_COMMAND, IDM_RECENT_FILE_FIRST + g_recent_files.size(), 0);
  win32_test::pump();
  EXPECT_EQ(g_playlist, list);

  std::vector<std::wstring> files;
  for (int i = 0; i < 10; ++i) files.push_back(tone("full/" + std::to_string(i) + ".wav"));
  play_each(files);
  ASSERT_EQ(g_recent_files.size(), 10u);
  // Ten newer files pushed a, b and c out; newest first, the last ID is the oldest kept, files[0].
  SendMessageW(main, WM_COMMAND, IDM_RECENT_FILE_LAST, 0);
  win32_test::pump();
  EXPECT_EQ(g_playlist, std::vector<std::wstring>{files[0]});
}

TEST_F(RecentFilesTest, AFullListComesBackWholeAtTheNextRun) {
  std::vector<std::wstring> files;
  for (int i = 0; i < 11; ++i) files.push_back(tone(std::to_string(i) + ".wav"));
  play_each(files);
  // The last ten played, newest first: files[10] down to files[1]; files[0] was pushed out.
  const std::vector<std::wstring> kept(files.rbegin(), files.rbegin() + 10);  // newest first
  ASSERT_EQ(g_recent_files, kept);
  DestroyWindow(main);
  win32_test::pump();
  MSG quit;
  // Drains any WM_QUIT that the window's end left, so none remains when the window is made again.
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  // With the list in memory cleared, what comes back can only have come from the settings file.
  g_recent_files.clear();
  load_settings();
  main = create_main_window(GetModuleHandleW(nullptr));
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(g_recent_files, kept);
  EXPECT_EQ(shown().size(), 10u);
}

TEST_F(RecentFilesTest, TheListIsKeptInTheSettingsFileForTheNextRun) {
  // The second name holds a line break, which the settings file must survive.
  const std::wstring a = tone("a.wav"), b = tone("line\nbreak.wav");
  play_each({a, b});
  DestroyWindow(main);
  win32_test::pump();
  MSG quit;
  while (PeekMessageW(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
  }
  const std::string ini = test_files::read_text(std::filesystem::path(g_ini_path));
  EXPECT_NE(ini.find("[RecentFiles]\n"), std::string::npos) << ini;
  // Only a's line is looked for by its text; the reload below shows that b's name, with its line
  // break, is kept too.
  EXPECT_NE(ini.find("File1=" + win32::wstring_to_utf8(a) + "\n"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("File2="), std::string::npos) << ini;

  g_recent_files.clear();
  load_settings();
  main = create_main_window(GetModuleHandleW(nullptr));
  ASSERT_NE(main, nullptr);
  win32_test::pump();
  // Both come back newest first, b before a.
  EXPECT_EQ(g_recent_files, (std::vector<std::wstring>{b, a}));
  // The menu shows the line break inside the name as it is.
  EXPECT_EQ(shown(), (Texts{L"&1 line\nbreak.wav", L"&2 a.wav"}));
}

}  // namespace
