// The Playlist Manager opened from the real main window (Ctrl+P): its items, the keys
// that delete, move, select and paste, Enter, following the current entry, and Save
// with the exact bytes written, read back, and failures that leave no file.
#include "main_window_fixture.h"

#include "app/playlist_manager.h"
#include "core/player_state.h"
#include "core/settings.h"
#include "ids/command_ids.h"
#include "playback/play_entry.h"
#include "playback/playlist_files.h"
#include "playback/playlist_notice.h"
#include "resources/dialog_playlist_manager.h"

#include "../support/clipboard_files.h"
#include "../support/full_disk.h"
#include "../support/media_files.h"

#include <functional>

namespace {

using Entries = std::vector<std::wstring>;
using Lines = std::vector<std::wstring>;
using Said = std::vector<std::string>;
using Items = std::vector<int32_t>;

class PlaylistManagerTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // Later checks expect the list's selection to follow the playing entry, so following is
    // switched on here; the Enter test turns it off to show the selection staying put.
    g_playlist_follow = true;
    win32_test::clear_message_boxes();
    // Reading said() here throws away whatever the window announced while starting, so each test's
    // first said() check sees only what its own steps produced.
    said();
  }
  void TearDown() override {
    // One test switches to French; English is put back before the base teardown so later tests
    // compare the English texts.
    set_language("en");
    MainWindowTest::TearDown();
  }

  // Opens the dialog with Ctrl+P and runs `steps` in it; closes it after them when they
  // left it open. True when it opened.
  bool in_dialog(const std::function<void(HWND, HWND)>& steps) {
    bool ran = false;
    // The callback runs once the dialog is up, inside the pump below; it checks that the global
    // handle names this very dialog before handing the dialog and its list box to the steps.
    win32_test::on_next_dialog([&](HWND dialog) {
      ran = true;
      EXPECT_EQ(g_playlist_dialog, dialog);
      steps(dialog, GetDlgItem(dialog, IDC_PLAYLIST_LIST));
      // Steps such as Escape, Enter or a double click close the dialog themselves, so Cancel is
      // sent only while it is still a window and still shown.
      if (IsWindow(dialog) && IsWindowVisible(dialog)) SendMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    // Ctrl+P goes through the accelerator table passed to the pump, so it reaches the window as a
    // command, just as a real key press would.
    win32_test::press_key('P', win32_test::CTRL, main);
    win32_test::pump(0, main, accelerators);
    EXPECT_TRUE(ran) << "the dialog did not open";
    // After closing, the handle must be null again; the Enter test then relies on this to show
    // that a closed dialog is told nothing of track changes.
    EXPECT_EQ(g_playlist_dialog, nullptr);
    return ran;
  }

  static void press(int key, int modifiers = win32_test::NONE) {
    win32_test::press_key(key, modifiers);
    // The pump lets the dialog handle the key before the caller checks the list or the entries.
    win32_test::pump();
  }
  static int caret(HWND list) { return static_cast<int>(SendMessageW(list, LB_GETCARETINDEX, 0, 0)); }
  static void select(HWND list, const Items& items) {
    // LB_SETSEL with FALSE and -1 clears every selection first. The caret is then put on the first
    // item given, because Enter and paste act at the caret. An empty list of items leaves the
    // caret where it was.
    SendMessageW(list, LB_SETSEL, FALSE, -1);
    for (int i : items) SendMessageW(list, LB_SETSEL, TRUE, i);
    if (!items.empty()) SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(items.front()), 0);
  }

  // Entries named /music/song<N>.mp3, none of which is opened.
  static Entries songs(int count) {
    Entries out;
    // For example, songs(3) gives /music/song0.mp3 to /music/song2.mp3; no such files exist, which
    // is fine because these tests only show, move and remove the entries.
    for (int i = 0; i < count; ++i) out.push_back(L"/music/song" + std::to_wstring(i) + L".mp3");
    return out;
  }
  std::wstring tone(const std::string& name) {
    const std::filesystem::path path = root / name;
    // A real two-second WAV, so play_index can open an output stream for it.
    std::ofstream(path, std::ios::binary) << test_files::tone_wav(2.0);
    return path.wstring();
  }
  std::vector<std::string> files_named(const std::string& stem) {
    std::vector<std::string> names;
    // rfind(stem, 0) == 0 is a prefix test, so "list" also matches "list.m3u" and any temporary
    // file beside it; the names are sorted to compare as a vector.
    for (const auto& entry : std::filesystem::directory_iterator(root))
      if (entry.path().filename().string().rfind(stem, 0) == 0) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void save_to(HWND dialog, const std::filesystem::path& path) {
    // The answer is queued before the click because BM_CLICK runs Save at once, and Save opens the
    // file dialog during that same call.
    win32_test::answer_next_file_dialog({path.wstring()});
    SendMessageW(GetDlgItem(dialog, IDC_PLAYLIST_SAVE), BM_CLICK, 0, 0);
    win32_test::pump();
  }
};

TEST_F(PlaylistManagerTest, ShowsNumberedNamesWithTheCurrentEntrySelected) {
  // Five kinds of entry: a slash path, a backslash path, a bare name, a URL and one very long
  // name. Each item shows only what follows the last separator, so the URL becomes "live".
  g_playlist = {L"/music/a.mp3", L"C:\\old\\b.flac", L"song.mp3", L"http://radio.example/live", L"/music/" +
                std::wstring(600, L'x') + L".mp3"};
  g_current_index = 2;
  in_dialog([&](HWND d, HWND list) {
    const Lines items = win32_test::list_items(list);
    ASSERT_EQ(items.size(), 5u);
    EXPECT_EQ(Lines(items.begin(), items.begin() + 4), (Lines{L"1. a.mp3", L"2. b.flac", L"3. song.mp3", L"4. live"}));
    // The long name is 600 x's plus ".mp3", yet its item holds only 511 characters and still
    // begins with the number.
    EXPECT_EQ(items[4].size(), 511u);
    EXPECT_EQ(items[4].substr(0, 5), L"5. xx");
    EXPECT_EQ(GetFocus(), list);
    // With current index 2, the third item is both the only one selected and the caret.
    EXPECT_EQ(get_selected_items(list), Items{2});
    EXPECT_EQ(caret(list), 2);
    // A screen reader reads the list by its unseen label and finds its items.
    EXPECT_EQ(win32_test::accessible_name(list), L"Playlist");
    const Lines listed = win32_test::accessible_names_within(list);
    EXPECT_NE(std::find(listed.begin(), listed.end(), L"3. song.mp3"), listed.end());
    EXPECT_EQ(win32_test::control_text(GetDlgItem(d, IDC_PLAYLIST_HELP)),
              L"Alt+Up/Down: Move  |  Delete: Remove  |  Enter: Play  |  Ctrl+V: Paste  |  Esc: Close");
    // Ctrl+A takes every item.
    press('A', win32_test::CTRL);
    EXPECT_EQ(get_selected_items(list), (Items{0, 1, 2, 3, 4}));
    press(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(d));
  });
  // Opening the dialog, selecting everything and pressing Escape announce nothing.
  EXPECT_EQ(said(), Said{});

  // The language is changed between openings, so the button and help texts come from the language
  // in force when the dialog opens.
  set_language("fr");
  in_dialog([&](HWND d, HWND) {
    EXPECT_EQ(win32_test::control_text(GetDlgItem(d, IDC_PLAYLIST_SAVE)), L"&Enregistrer...");
    EXPECT_EQ(win32_test::control_text(GetDlgItem(d, IDC_PLAYLIST_HELP)),
              L"Alt+Haut/Bas : déplacer  |  Suppr : retirer  |  Entrée : lire  |  Ctrl+V : coller  |  Échap : fermer");
  });
}

TEST_F(PlaylistManagerTest, DeleteKeepsTheCurrentEntryOrClearsItWhenItGoes) {
  const Entries ten = songs(10);
  g_playlist = ten;
  g_current_index = 6;
  in_dialog([&](HWND, HWND list) {
    // With ten entries and current index 6, removing items 2 and 4 takes two entries from before
    // it, so the current index becomes 6 - 2 = 4 and still names song6. The selection lands on
    // item 2, the first removed spot, which now shows song3 as "3.".
    select(list, {2, 4});
    press(VK_DELETE);
    EXPECT_EQ(said(), Said{"2 removed"});
    ASSERT_EQ(g_playlist.size(), 8u);
    EXPECT_EQ(g_current_index, 4);
    EXPECT_EQ(g_playlist[4], ten[6]);
    EXPECT_EQ(win32_test::list_items(list)[2], L"3. song3.mp3");
    EXPECT_EQ(get_selected_items(list), Items{2});
    EXPECT_EQ(caret(list), 2);

    // The playing entry itself: no current entry, playback is left alone.
    select(list, {4});
    press(VK_DELETE);
    EXPECT_EQ(said(), Said{"1 removed"});
    EXPECT_EQ(g_current_index, -1);
    EXPECT_EQ(g_playlist.size(), 7u);

    // The last entries: the item left at the end is selected.
    select(list, {5, 6});
    press(VK_DELETE);
    EXPECT_EQ(said(), Said{"2 removed"});
    EXPECT_EQ(get_selected_items(list), Items{4});

    // Nothing selected: nothing removed, nothing said.
    select(list, {});
    press(VK_DELETE);
    // Still five entries, the same count as after the removal above.
    EXPECT_EQ(g_playlist.size(), 5u);
    EXPECT_EQ(said(), Said{});
  });
}

TEST_F(PlaylistManagerTest, PasteInsertsAfterTheCaretOrAtTheEnd) {
  std::filesystem::create_directories(root / "copied");
  Entries copied;
  for (const char* name : {"copied/p1.mp3", "copied/p2.flac", "copied/p3.ogg"}) {
    std::ofstream(root / name) << "x";
    copied.push_back((root / name).wstring());
  }
  g_playlist = songs(3);
  g_current_index = 1;
  in_dialog([&](HWND, HWND list) {
    // The caret is on item 0, so the three pasted files go in at 1 to 3. The current entry song1
    // moves down by three, from 1 to 4, and the selection goes to the first pasted item.
    select(list, {0});
    test_clipboard::copy_files(copied);
    press('V', win32_test::CTRL);
    EXPECT_EQ(said(), Said{"3 files pasted"});
    EXPECT_EQ(g_playlist, (Entries{songs(3)[0], copied[0], copied[1], copied[2], songs(3)[1], songs(3)[2]}));
    EXPECT_EQ(g_current_index, 4);
    EXPECT_EQ(get_selected_items(list), Items{1});
    EXPECT_EQ(caret(list), 1);
    EXPECT_EQ(win32_test::list_items(list)[3], L"4. p3.ogg");

    // Only missing paths on the clipboard: nothing happens.
    test_clipboard::copy_text((root / "gone.mp3").wstring());
    press('V', win32_test::CTRL);
    EXPECT_EQ(said(), Said{});
    EXPECT_EQ(g_playlist.size(), 6u);
  });

  // An empty list has no caret item: the entries go at the end.
  g_playlist.clear();
  g_current_index = -1;
  in_dialog([&](HWND, HWND list) {
    // Text on the clipboard is split at CRLF; URLs are taken as they are, with no file check.
    // Since nothing was current, the index stays -1 while the first new item is selected.
    test_clipboard::copy_text(L"http://one.example/\r\nrtsp://two.example/");
    press('V', win32_test::CTRL);
    EXPECT_EQ(said(), Said{"2 files pasted"});
    EXPECT_EQ(g_playlist, (Entries{L"http://one.example/", L"rtsp://two.example/"}));
    EXPECT_EQ(g_current_index, -1);
    EXPECT_EQ(get_selected_items(list), Items{0});
  });
}

TEST_F(PlaylistManagerTest, AltUpAndDownMoveTheSelectionAndTheCurrentEntryFollows) {
  const Entries five = songs(5);
  g_playlist = five;
  g_current_index = 2;
  in_dialog([&](HWND, HWND list) {
    // Each selected item swaps with the one above: [0,1,2,3,4] becomes [1,0,3,2,4]. The current
    // entry five[2] was at 2 and is pushed to 3 by five[3] moving up, and the selection follows
    // the moved items to 0 and 2.
    select(list, {1, 3});
    press(VK_UP, win32_test::ALT);
    EXPECT_EQ(g_playlist, (Entries{five[1], five[0], five[3], five[2], five[4]}));
    EXPECT_EQ(g_current_index, 3);
    EXPECT_EQ(get_selected_items(list), (Items{0, 2}));
    EXPECT_EQ(caret(list), 0);
    EXPECT_EQ(win32_test::list_items(list)[0], L"1. song1.mp3");

    // At the top the selection cannot go up: the list box's own handling, no change.
    press(VK_UP, win32_test::ALT);
    EXPECT_EQ(g_playlist, (Entries{five[1], five[0], five[3], five[2], five[4]}));

    select(list, {0, 2});
    // Alt+Down on items 0 and 2 undoes the earlier swap, giving back the first order with the
    // current entry at 2.
    press(VK_DOWN, win32_test::ALT);
    EXPECT_EQ(g_playlist, five);
    EXPECT_EQ(g_current_index, 2);
    EXPECT_EQ(get_selected_items(list), (Items{1, 3}));
    EXPECT_EQ(caret(list), 1);

    // The entry above the moved one was current: it goes down with the swap.
    select(list, {3});
    press(VK_UP, win32_test::ALT);
    EXPECT_EQ(g_current_index, 3);
    EXPECT_EQ(g_playlist[3], five[2]);

    select(list, {4});
    // The last item cannot go down, so the list stays unchanged; no move in this test is
    // announced.
    press(VK_DOWN, win32_test::ALT);
    EXPECT_EQ(g_playlist[4], five[4]);
    EXPECT_EQ(said(), Said{});
  });
}

TEST_F(PlaylistManagerTest, EnterPlaysTheCaretEntryAndTheListFollowsTrackChanges) {
  g_playlist = {tone("one.wav"), tone("two.wav"), tone("three.wav")};
  g_current_index = -1;
  const bool opened = in_dialog([&](HWND d, HWND list) {
    // Without a current entry the focused list still has an item selected: the first.
    EXPECT_EQ(get_selected_items(list), Items{0});
    // Following is on, so a track change made outside the dialog moves both the selection and the
    // caret to item 2.
    play_index(2, true);  // as Next from a hot key while the dialog is open
    win32_test::pump();
    EXPECT_EQ(get_selected_items(list), Items{2});
    EXPECT_EQ(caret(list), 2);

    // With following off, the current index changes to 0 while the selection stays on item 2.
    g_playlist_follow = false;
    play_index(0, true);
    win32_test::pump();
    EXPECT_EQ(g_current_index, 0);
    EXPECT_EQ(get_selected_items(list), Items{2});

    select(list, {1});
    // Enter plays the caret item and closes the dialog; afterwards the current index is 1 and an
    // output stream is open.
    press(VK_RETURN);
    EXPECT_FALSE(IsWindowVisible(d));
  });
  EXPECT_TRUE(opened);
  EXPECT_EQ(g_current_index, 1);
  EXPECT_NE(g_output_stream, 0u);
  // Closed, the dialog is told nothing.
  play_index(2, true);
  win32_test::pump();
  // The closed dialog's handle stays null after this track change.
  EXPECT_EQ(g_playlist_dialog, nullptr);

  // A double click plays the item under the caret; deleting the playing entry leaves
  // none current, and Next then starts from the first.
  in_dialog([&](HWND d, HWND list) {
    select(list, {0});
    SendMessageW(d, WM_COMMAND, MAKEWPARAM(IDC_PLAYLIST_LIST, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
    win32_test::pump();
    EXPECT_FALSE(IsWindowVisible(d));
  });
  EXPECT_EQ(g_current_index, 0);
  in_dialog([&](HWND, HWND list) {
    EXPECT_EQ(get_selected_items(list), Items{0});
    // The playing entry, item 0, is deleted, so no entry is current; the stream opened before
    // keeps going.
    press(VK_DELETE);
    EXPECT_EQ(g_current_index, -1);
  });
  EXPECT_NE(g_output_stream, 0u);  // playback goes on
  // With no current entry, Next starts at index 0, which now holds two.wav because one.wav was
  // removed.
  SendMessageW(main, WM_COMMAND, IDM_NEXT, 0);
  win32_test::pump();
  EXPECT_EQ(g_current_index, 0);
  EXPECT_EQ(g_playlist[0], (root / "two.wav").wstring());
}

TEST_F(PlaylistManagerTest, TheListAndTheButtonRowFollowTheDialogsSize) {
  g_playlist = songs(3);
  in_dialog([&](HWND d, HWND list) {
    // The dialog is resized to 900 by 700, and the control rectangles are mapped into client
    // coordinates to compare them.
    SetWindowPos(d, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    win32_test::pump();
    RECT client{}, box{}, button{};
    GetClientRect(d, &client);
    GetWindowRect(list, &box);
    GetWindowRect(GetDlgItem(d, IDC_PLAYLIST_SAVE), &button);
    for (RECT* r : {&box, &button}) {
      ScreenToClient(d, reinterpret_cast<POINT*>(&r->left));
      ScreenToClient(d, reinterpret_cast<POINT*>(&r->right));
    }
    // The list keeps a 7-pixel margin left, top and right, hence a width of client width minus 14.
    // Its height leaves 40 pixels at the bottom, where the Save button's top sits 27 pixels above
    // the bottom edge.
    EXPECT_EQ(box.left, 7);
    EXPECT_EQ(box.top, 7);
    EXPECT_EQ(box.right - box.left, client.right - 14);
    EXPECT_EQ(box.bottom - box.top, client.bottom - 40);
    EXPECT_EQ(button.left, 7);
    EXPECT_EQ(button.top, client.bottom - 27);
    MINMAXINFO limits{};
    // Asking the dialog directly shows it will not be dragged smaller than 350 by 200.
    SendMessageW(d, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 350);
    EXPECT_EQ(limits.ptMinTrackSize.y, 200);
  });
}

TEST_F(PlaylistManagerTest, SaveWritesExactLinesThatReadBackAsTheSameEntries) {
  const std::filesystem::path song = root / "music" / "a song.mp3";
  g_playlist = {L"http://radio.example/live?x=1", song.wstring()};
  in_dialog([&](HWND d, HWND) {
    // The chosen name "list" has no extension, and the file is written as list.m3u.
    save_to(d, root / "list");  // the default extension is added
    EXPECT_EQ(said(), Said{"Playlist saved"});
    ASSERT_FALSE(win32_test::file_dialogs().empty());
    const win32_test::FileDialogRecord& asked = win32_test::file_dialogs().back();
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.owner, d);
    // The save dialog is owned by the manager, asks before overwriting and insists that the folder
    // exists.
    EXPECT_EQ(asked.flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST), DWORD(OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));
  });
  // The exact bytes are a UTF-8 byte order mark, the #EXTM3U header and then one line per entry,
  // each ended by CRLF, with no #EXTINF lines.
  EXPECT_EQ(test_files::read_text(root / "list.m3u"),
            "\xEF\xBB\xBF#EXTM3U\r\nhttp://radio.example/live?x=1\r\n" + song.string() + "\r\n");
  // Only list.m3u starts with "list", so no temporary or second file is left beside it.
  EXPECT_EQ(files_named("list"), std::vector<std::string>{"list.m3u"});
  EXPECT_EQ(load_playlist_file((root / "list.m3u").wstring()), g_playlist);
  EXPECT_TRUE(win32_test::message_boxes().empty());

  // An .m3u8 name is the same M3U; an entry that cannot be one line is left out.
  g_playlist = {L"/music/caf\u00e9.flac", L"/music/two\nlines.mp3"};
  in_dialog([&](HWND d, HWND) { save_to(d, root / "list.m3u8"); });
  EXPECT_EQ(test_files::read_text(root / "list.m3u8"), "\xEF\xBB\xBF#EXTM3U\r\n/music/caf\xc3\xa9.flac\r\n");
  EXPECT_EQ(load_playlist_file((root / "list.m3u8").wstring()), Entries{L"/music/caf\u00e9.flac"});
}

TEST_F(PlaylistManagerTest, AFailedSaveSaysSoAndLeavesNoFile) {
  g_playlist.clear();
  in_dialog([&](HWND d, HWND) {
    const size_t dialogs = win32_test::file_dialogs().size();
    // An empty list is refused before any file dialog opens: the dialog count stays the same and
    // one message box appears.
    SendMessageW(GetDlgItem(d, IDC_PLAYLIST_SAVE), BM_CLICK, 0, 0);
    win32_test::pump();
    EXPECT_EQ(win32_test::file_dialogs().size(), dialogs);
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    EXPECT_EQ(win32_test::message_boxes()[0].text, L"Playlist is empty.");
    EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Save Playlist");
  });
  EXPECT_EQ(said(), Said{});

  const std::filesystem::path kept = root / "kept.m3u";
  std::ofstream(kept) << "what was there before\n";
  // Forty long entries make the file big enough for the filled disk below to stop the write part
  // way.
  for (int i = 0; i < 40; ++i) g_playlist.push_back(L"/music/a rather long name for entry " + std::to_wstring(i));
  in_dialog([&](HWND d, HWND) {
    // A folder that takes no files, for anyone.
    win32_test::clear_message_boxes();
    save_to(d, "/proc/sorvelin-playlist.m3u");
    ASSERT_EQ(win32_test::message_boxes().size(), 1u);
    EXPECT_EQ(win32_test::message_boxes()[0].text, L"Failed to save playlist.");
    EXPECT_EQ(win32_test::message_boxes()[0].caption, L"Error");
    // Masking with 0xF0 keeps the icon bits of the box type, which must be the error icon.
    EXPECT_EQ(win32_test::message_boxes()[0].type & 0xF0u, UINT(MB_ICONERROR));
    EXPECT_EQ(said(), Said{});

    // The disk fills up part way: the file that was there stays as it was.
    win32_test::clear_message_boxes();
    // kept.m3u already exists, so a replace prompt comes first and is answered Yes. That prompt is
    // box 0, which is why the failure is checked at index 1.
    win32_test::answer_next_message_box(IDYES);  // replace it
    win32_test::answer_next_file_dialog({kept.wstring()});
    {
      // The full disk lasts only for the click; it is gone by the time the pump runs the rest.
      const test_fs::FullDisk full(100);
      ASSERT_TRUE(full.in_force());
      SendMessageW(GetDlgItem(d, IDC_PLAYLIST_SAVE), BM_CLICK, 0, 0);
    }
    win32_test::pump();
    ASSERT_EQ(win32_test::message_boxes().size(), 2u);
    EXPECT_EQ(win32_test::message_boxes()[1].text, L"Failed to save playlist.");
    EXPECT_EQ(said(), Said{});
  });
  // The old content is intact, no other file starting with "kept" is left, and nothing was made
  // under /proc.
  EXPECT_EQ(test_files::read_text(kept), "what was there before\n");
  EXPECT_EQ(files_named("kept"), std::vector<std::string>{"kept.m3u"});
  EXPECT_FALSE(std::filesystem::exists("/proc/sorvelin-playlist.m3u"));
}

}  // namespace
