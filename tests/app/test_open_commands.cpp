// Open, Add Folder, Open URL and the clipboard paste, answered as a user would.
#include "app/open_commands.h"
#include "main_window_fixture.h"
#include "core/localisation.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "platform/win32/win32.h"
#include "platform/win32/win32_test.h"
#include "playback/playlist_files.h"
#include "resources/resources.h"

#include "../playback/playback_test_support.h"
#include "../support/clipboard_files.h"

#include <cstring>
#include <vector>

namespace {

using Entries = std::vector<std::wstring>;

using test_clipboard::copy_files;
using test_clipboard::copy_text;

class OpenCommandsTest : public playback_test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    init_translations();
    register_resources();
    g_load_folder = false;
    g_playlist = {L"/old/entry.mp3", L"/old/other.mp3"};
    g_current_index = 1;
    win32_test::clear_file_dialogs();
  }
};

TEST_F(OpenCommandsTest, OpenWithSeveralFilesPutsPlaylistEntriesInTheirPlace) {
  const std::wstring a = write(L"in/a.mp3"), b = write(L"in/b.flac");
  const std::wstring list = write(L"in/list.m3u", "x.mp3\ny.mp3\nhttp://127.0.0.1:9/z\n");
  win32_test::answer_next_file_dialog({a, list, b});
  cmd_open_files();
  EXPECT_EQ(g_playlist, (Entries{a, at(L"in/x.mp3"), at(L"in/y.mp3"), L"http://127.0.0.1:9/z", b}));
  // None of these entries is audio: each fails to open and the last one tried
  // stays current.
  EXPECT_EQ(g_current_index, 4);
  ASSERT_FALSE(win32_test::file_dialogs().empty());
  const DWORD flags = win32_test::file_dialogs().back().flags;
  EXPECT_EQ(flags & (OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST), DWORD(OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST));
}

TEST_F(OpenCommandsTest, OpenWithOneFileFollowsLoadFolder) {
  const std::wstring song = write(L"album/02.mp3"), video = write(L"album/clip.mp4");
  const std::wstring first = write(L"album/01.ogg");
  const struct {
    bool load_folder;
    std::wstring chosen;
    Entries list;
  } cases[] = {
      {false, song, {song}},
      {false, video, {video}},
      {true, song, {first, song}},
      {true, video, {first, song}},
  };
  for (const auto& c : cases) {
    g_load_folder = c.load_folder;
    win32_test::answer_next_file_dialog({c.chosen});
    cmd_open_files();
    EXPECT_EQ(g_playlist, c.list) << c.load_folder << " " << win32::wstring_to_utf8(c.chosen);
  }
}

TEST_F(OpenCommandsTest, CancelledDialogsLeaveThePlaylistAlone) {
  const Entries before = g_playlist;
  win32_test::answer_next_file_dialog({});
  cmd_open_files();
  win32_test::answer_next_folder_dialog(L"");
  cmd_add_folder();
  win32_test::answer_next_folder_dialog(make_folder(L"empty"));
  cmd_add_folder();
  EXPECT_EQ(g_playlist, before);
  EXPECT_EQ(g_current_index, 1);
}

TEST_F(OpenCommandsTest, AddFolderSortsByCodeUnitsAndSkipsLinkedFolders) {
  write(L"tree/b.mp3");
  write(L"tree/B.mp3");
  write(L"tree/a.mp3");
  write(L"tree/Sub/c.ogg");
  write(L"tree/notes.txt");
  write(L"other/linked.mp3");
  std::filesystem::create_directory_symlink(root_utf8 + "/other", root_utf8 + "/tree/link");
  win32_test::answer_next_folder_dialog(at(L"tree"));
  cmd_add_folder();
  EXPECT_EQ(g_playlist, (Entries{at(L"tree/B.mp3"), at(L"tree/Sub/c.ogg"), at(L"tree/a.mp3"), at(L"tree/b.mp3")}));
  // None of these entries is audio: each fails to open and the last one tried
  // stays current.
  EXPECT_EQ(g_current_index, 3);
  ASSERT_FALSE(win32_test::file_dialogs().empty());
  EXPECT_EQ(win32_test::file_dialogs().back().title, L"Select folder to add to playlist");
}

TEST_F(OpenCommandsTest, OpenUrlTakesTheTypedAddress) {
  copy_text(L"just some words");
  std::wstring prefilled = L"<not read>";
  win32_test::on_next_dialog([&](HWND dialog) {
    prefilled = win32_test::control_text(GetDlgItem(dialog, 651));
    win32_test::type_text(L"http://127.0.0.1:9/live");
    win32_test::press_key(VK_RETURN);
  });
  cmd_open_url();
  EXPECT_EQ(prefilled, L"");
  EXPECT_EQ(g_playlist, Entries{L"http://127.0.0.1:9/live"});
  // None of these entries is audio: each fails to open and the last one tried
  // stays current.
  EXPECT_EQ(g_current_index, 0);
}

TEST_F(OpenCommandsTest, OpenUrlOffersACopiedAddressAndEscapeKeepsThePlaylist) {
  copy_text(L"HTTPS://Stream.example/a b");
  const Entries before = g_playlist;
  std::wstring prefilled;
  win32_test::on_next_dialog([&](HWND dialog) {
    prefilled = win32_test::control_text(GetDlgItem(dialog, 651));
    win32_test::press_key(VK_ESCAPE);
  });
  cmd_open_url();
  EXPECT_EQ(prefilled, L"HTTPS://Stream.example/a b");
  EXPECT_EQ(g_open_url_text, L"");
  EXPECT_EQ(g_playlist, before);
}

TEST_F(OpenCommandsTest, PastedFilesReplaceThePlaylistAndIgnoreTheText) {
  const std::wstring song = write(L"copied/one.mp3");
  write(L"copied/folder/two.wav");
  write(L"copied/folder/cover.png");
  const std::wstring picture = write(L"copied/photo.jpg");
  copy_files({song, at(L"copied/folder"), picture, at(L"copied/gone.mp3")});
  replace_playlist_and_play(paste_from_clipboard(), 0);
  EXPECT_EQ(g_playlist, (Entries{song, at(L"copied/folder/two.wav")}));
  // None of these entries is audio: each fails to open and the last one tried
  // stays current.
  EXPECT_EQ(g_current_index, 1);
}

TEST_F(OpenCommandsTest, PastedLinesKeepExactUrlsAndExistingAudioFiles) {
  const std::wstring flac = write(L"p/track.flac");
  copy_text(L"  rtsp://cam.example/feed\t\r\n" + flac + L"\n\n" + at(L"p/missing.mp3") +
            L"\r\nHttp://mixed.example/\r\nmms://old.example/");
  replace_playlist_and_play(paste_from_clipboard(), 0);
  EXPECT_EQ(g_playlist, (Entries{L"rtsp://cam.example/feed", flac, L"mms://old.example/"}));
}

}  // namespace

namespace {

// Add Folder chosen from the real main window's keys, with what it says.
class AddFolderTest : public main_window_test::MainWindowTest {};

TEST_F(AddFolderTest, SaysHowManyFilesItFoundOrThatThereWereNone) {
  std::filesystem::create_directories(root / "music" / "disc 2");
  std::filesystem::create_directories(root / "empty" / "sub");
  for (const char* name : {"music/one.mp3", "music/two.flac", "music/disc 2/three.ogg", "music/cover.jpg",
                           "empty/sub/notes.txt"})
    std::ofstream(root / name) << "x";
  const struct {
    const char* folder;
    const char* said;
    size_t entries;
  } cases[] = {
      {"empty", "stop\nsay!\tNo audio files found\n", 0},
      {"music", "stop\nsay!\tNo audio files found\nstop\nsay!\t3 files loaded\n", 3},
  };
  g_playlist.clear();
  for (const auto& c : cases) {
    win32_test::answer_next_folder_dialog((root / c.folder).wstring());
    win32_test::press_key('O', win32_test::CTRL | win32_test::SHIFT, main);
    win32_test::pump(0, main, accelerators);
    ASSERT_TRUE(win32_test::pump_until([&] { return spoken() == c.said; }, 30000)) << spoken();
    EXPECT_EQ(g_playlist.size(), c.entries) << c.folder;
  }
}

}  // namespace
