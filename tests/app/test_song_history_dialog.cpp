// The Song History dialog (Ctrl+Shift+H) on the real main window with the real database
// file: the newest 100 titles, newest first, with their times in a column; Copy and
// Ctrl+C with the clipboard read back; Clear answered No and Yes; Escape; the layout.
#include "main_window_fixture.h"
#include "song_history_rows.h"

#include "app/song_history.h"
#include "core/text_utils.h"
#include "data/database.h"
#include "resources/dialog_song_history.h"

#include <ctime>
#include <functional>

namespace {

using Lines = std::vector<std::wstring>;
using Said = std::vector<std::string>;

// SetUp clears recorded message boxes and drains said() so each test starts with nothing recorded;
// TearDown puts the language back to English because several tests switch to French.
class SongHistoryTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    win32_test::clear_message_boxes();
    said();
  }
  void TearDown() override {
    set_language("en");
    MainWindowTest::TearDown();
  }

  // Opens the dialog by Ctrl+Shift+H on the main window, runs steps with the dialog and its list,
  // and afterwards expects it gone or hidden; the result tells whether it opened at all.
  bool in_dialog(const std::function<void(HWND, HWND list)>& steps) {
    const HWND seen = in_next_dialog([&](HWND dialog) { steps(dialog, GetDlgItem(dialog, IDC_SONG_HISTORY_LIST)); },
                                     [&] {
                                       win32_test::press_key('H', win32_test::CTRL | win32_test::SHIFT, main);
                                       win32_test::pump(0, main, accelerators);
                                     });
    EXPECT_TRUE(seen) << "the dialog did not open";
    EXPECT_FALSE(seen && IsWindow(seen) && IsWindowVisible(seen));
    return seen != nullptr;
  }
  // Unlike the calls given main, this key goes to whatever has the focus, such as the dialog's
  // list.
  static void key(int vk, int modifiers = win32_test::NONE) {
    win32_test::press_key(vk, modifiers);
    win32_test::pump();
  }
  // Returns "(no clipboard)" when the clipboard cannot be opened, so a comparison fails with a
  // readable value instead of an empty string.
  static std::wstring clipboard() {
    std::wstring text;
    if (!OpenClipboard(nullptr)) return L"(no clipboard)";
    if (HANDLE block = GetClipboardData(CF_UNICODETEXT)) text = static_cast<const wchar_t*>(GlobalLock(block));
    CloseClipboard();
    return text;
  }
  // The size includes the terminating null, and after SetClipboardData the clipboard owns the
  // block, so it is not freed here.
  static void put_on_clipboard(const std::wstring& text) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GHND, (text.size() + 1) * sizeof(wchar_t));
    std::wcscpy(static_cast<wchar_t*>(GlobalLock(block)), text.c_str());
    GlobalUnlock(block);
    SetClipboardData(CF_UNICODETEXT, block);
    CloseClipboard();
  }
  // Appends "Artist 1 - Song" up to "Artist count - Song" in that order, so the one numbered count
  // is the newest.
  static void hear(int count) {
    for (int i = 1; i <= count; ++i) db_song_history_append(L"Artist " + std::to_wstring(i) + L" - Song");
  }
};

// Of 101 titles only 100 are kept: the list runs from Artist 101 down to Artist 2, and row i must
// equal row_of(stored[i]), so the stored order is the shown order.
TEST_F(SongHistoryTest, TheNewest100OfAHundredAndOneTitlesNewestFirstWithTheirTimesInAColumn) {
  hear(101);
  const std::vector<SongHistoryEntry> stored = db_song_history_load();
  ASSERT_EQ(stored.size(), 100u);
  in_dialog([&](HWND d, HWND list) {
    EXPECT_EQ(win32_test::window_title(d), L"Song History");
    const Lines rows = win32_test::list_items(list);
    ASSERT_EQ(rows.size(), 100u);
    EXPECT_EQ(rows.front().substr(0, rows.front().find(L'\t')), L"Artist 101 - Song");
    EXPECT_EQ(rows.back().substr(0, rows.back().find(L'\t')), L"Artist 2 - Song");  // the first one is gone
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], song_history_test::row_of(stored[i])) << i;
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), list);
    // Read by its label, each row as title and time with a pause between, not a tab.
    EXPECT_EQ(win32_test::accessible_name(list), L"Recent songs captured from stream metadata (Ctrl+C to copy):");
    const Lines spoken = win32_test::accessible_names_within(list);
    const std::wstring first = rows.front();
    // A row "Artist 101 - Song<tab><time>" is expected to be read as "Artist 101 - Song, <time>".
    const std::wstring expected = first.substr(0, first.find(L'\t')) + L", " + first.substr(first.find(L'\t') + 1);
    EXPECT_NE(std::find(spoken.begin(), spoken.end(), expected), spoken.end());
    for (const std::wstring& name : spoken) EXPECT_EQ(name.find(L'\t'), std::wstring::npos) << name;
  });
  // Opening and reading the list must not speak anything.
  EXPECT_EQ(said(), Said{});

  // In French the title is the translation and the buttons keep their & mnemonics.
  set_language("fr");
  in_dialog([&](HWND d, HWND) {
    EXPECT_EQ(win32_test::window_title(d), tr("Song History"));
    EXPECT_NE(win32_test::window_title(d), L"Song History");
    EXPECT_EQ(win32_test::control_text(GetDlgItem(d, IDC_SONG_HISTORY_COPY)), L"&Copier");
    EXPECT_EQ(win32_test::control_text(GetDlgItem(d, IDC_SONG_HISTORY_CLEAR)), L"&Effacer");
  });
}

// Copying the selected title by the list's key, the button or its mnemonic: exactly the
// title goes on the clipboard, not its time; with nothing to copy nothing happens.
enum class CopyBy { CtrlC, Button, Mnemonic };

struct CopyCase {
  const char* name;
  CopyBy by;
  const char* language;
  const char* said;
};

// Lets gtest print a case by its name instead of its bytes.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

const CopyCase kCopies[] = {
    {"CtrlCInTheList", CopyBy::CtrlC, "en", "Song copied"},
    {"TheCopyButton", CopyBy::Button, "en", "Song copied"},
    {"AltCInFrench", CopyBy::Mnemonic, "fr", "Chanson copiée"},
};

class SongHistoryCopies : public SongHistoryTest, public testing::WithParamInterface<CopyCase> {
 protected:
  // Ctrl+C needs the list focused first; Alt+C must reach Copy from any focus, and in French
  // &Copier keeps C.
  static void copy(HWND dialog, HWND list) {
    switch (GetParam().by) {
      case CopyBy::CtrlC:
        SetFocus(list);
        key('C', win32_test::CTRL);
        break;
      case CopyBy::Button:
        win32_test::click(GetDlgItem(dialog, IDC_SONG_HISTORY_COPY));
        win32_test::pump();
        break;
      case CopyBy::Mnemonic:
        key('C', win32_test::ALT);
        break;
    }
  }
};

// With an empty history, copying must leave "before" on the clipboard and keep the dialog open.
// Then three titles are added; newest first, index 1 is the middle one, "Les Élégants - Ça va
// (live)".
TEST_P(SongHistoryCopies, PutExactlyTheSelectedTitleOnTheClipboardAndSaySo) {
  set_language(GetParam().language);
  // Nothing heard yet: the clipboard keeps what it had, nothing is said.
  put_on_clipboard(L"before");
  in_dialog([&](HWND d, HWND list) {
    ASSERT_TRUE(win32_test::list_items(list).empty());
    copy(d, list);
    EXPECT_TRUE(IsWindowVisible(d));
  });
  EXPECT_EQ(clipboard(), L"before");
  EXPECT_EQ(said(), Said{});

  for (const wchar_t* title : {L"First song", L"Les Élégants - Ça va (live)", L"Third"})
    db_song_history_append(title);
  in_dialog([&](HWND d, HWND list) {
    SendMessageW(list, LB_SETCURSEL, 1, 0);
    copy(d, list);
    EXPECT_TRUE(IsWindowVisible(d));
    EXPECT_EQ(win32_test::list_items(list).size(), 3u);  // the list did not search for a typed character
    EXPECT_EQ(SendMessageW(list, LB_GETCURSEL, 0, 0), 1);
  });
  EXPECT_EQ(clipboard(), L"Les Élégants - Ça va (live)");
  EXPECT_EQ(said(), Said{GetParam().said});
}

INSTANTIATE_TEST_SUITE_P(Ways, SongHistoryCopies, testing::ValuesIn(kCopies),
                         [](const testing::TestParamInfo<CopyCase>& info) { return std::string(info.param.name); });

// Answering No leaves all 3 titles and Yes leaves 0; the box must be owned by the dialog and ask
// Yes/No with a question icon.
TEST_F(SongHistoryTest, ClearAsksFirstAndOnlyYesEmptiesTheHistory) {
  hear(3);
  const struct {
    int answer;
    size_t left;
  } answers[] = {{IDNO, 3}, {IDYES, 0}};
  for (const auto& a : answers) {
    win32_test::clear_message_boxes();
    in_dialog([&](HWND d, HWND list) {
      win32_test::answer_next_message_box(a.answer);
      win32_test::click(GetDlgItem(d, IDC_SONG_HISTORY_CLEAR));
      win32_test::pump();
      ASSERT_EQ(win32_test::message_boxes().size(), 1u);
      const win32_test::MessageBoxRecord& box = win32_test::message_boxes()[0];
      EXPECT_EQ(box.owner, d);
      EXPECT_EQ(box.text, L"Clear all song history?");
      EXPECT_EQ(box.caption, L"Song History");
      // Masking with 0xF keeps the button group and 0xF0 the icon group of the box type.
      EXPECT_EQ(box.type & 0xF, UINT(MB_YESNO));
      EXPECT_EQ(box.type & 0xF0, UINT(MB_ICONQUESTION));
      EXPECT_EQ(win32_test::list_items(list).size(), a.left);
      if (a.answer == IDYES) {
        EXPECT_EQ(GetFocus(), list);
      }
    });
    EXPECT_EQ(db_song_history_load().size(), a.left);
  }
  // Heard again after the clear: a new list.
  db_song_history_append(L"After");
  // After the clear, one new title gives a fresh list of one row.
  in_dialog([&](HWND, HWND list) { EXPECT_EQ(win32_test::list_items(list).size(), 1u); });

  // Only the box's text and caption are checked in French; No keeps the history.
  set_language("fr");
  win32_test::clear_message_boxes();
  in_dialog([&](HWND d, HWND) {
    win32_test::answer_next_message_box(IDNO);
    win32_test::click(GetDlgItem(d, IDC_SONG_HISTORY_CLEAR));
    win32_test::pump();
  });
  ASSERT_EQ(win32_test::message_boxes().size(), 1u);
  EXPECT_EQ(win32_test::message_boxes()[0].text, L"Effacer tout l'historique des chansons ?");
  EXPECT_EQ(win32_test::message_boxes()[0].caption, tr("Song History"));
}

// Escape, Enter, Escape with the focus on Copy, and a click on Close must each end the dialog,
// leave no modal loop, give the main window the focus back and leave the history untouched.
TEST_F(SongHistoryTest, EscapeEnterAndCloseEndTheDialogAndTheMainWindowHasTheKeyboardAgain) {
  hear(2);
  const std::function<void(HWND)> closings[] = {
      [](HWND) { key(VK_ESCAPE); },
      [](HWND) { key(VK_RETURN); },  // Close is the default button
      [](HWND d) {
        SetFocus(GetDlgItem(d, IDC_SONG_HISTORY_COPY));
        key(VK_ESCAPE);
      },
      [](HWND d) { win32_test::click(GetDlgItem(d, IDCANCEL)); },
  };
  for (const auto& close : closings) {
    in_dialog([&](HWND d, HWND) {
      close(d);
      win32_test::pump();
      EXPECT_FALSE(IsWindowVisible(d));
    });
    EXPECT_EQ(GetFocus(), main);
    EXPECT_EQ(win32_test::modal_loops_open(), 0);
  }
  EXPECT_EQ(db_song_history_load().size(), 2u);
  EXPECT_EQ(said(), Said{});
}

// The list keeps a 7-pixel margin with its top at 22, the buttons are 50 × 14 at h − 22, and Close
// is right-aligned at w − 57, which is a 7-pixel margin plus its 50 width.
TEST_F(SongHistoryTest, TheListAndTheButtonsFollowTheSizeTheUserGivesIt) {
  in_dialog([&](HWND d, HWND) {
    const auto place = [&](int id) { return place_of(d, id); };
    const auto client = [&] { return client_size(d); };
    for (const auto& [cx, cy] : {std::pair{900, 700}, std::pair{640, 480}}) {
      SetWindowPos(d, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
      // The new layout may not be applied at once, so the loop pumps until Close sits at its new
      // place before the others are read.
      EXPECT_TRUE(win32_test::pump_until([&] { return place(IDCANCEL)[0] == client().first - 57; })) << cx;
      const auto [w, h] = client();
      const struct {
        int id;
        std::vector<long> at;
      } places[] = {
          {IDC_SONG_HISTORY_LIST, {7, 22, w - 14, h - 50}},
          {IDC_SONG_HISTORY_COPY, {7, h - 22, 50, 14}},
          {IDC_SONG_HISTORY_CLEAR, {62, h - 22, 50, 14}},
          {IDCANCEL, {w - 57, h - 22, 50, 14}},
      };
      for (const auto& p : places) EXPECT_EQ(place(p.id), p.at) << p.id << " at " << w << " x " << h;
    }
    // Shrinking to 100 × 100 must be refused: the client area stays at least 300 × 200.
    SetWindowPos(d, nullptr, 0, 0, 100, 100, SWP_NOMOVE | SWP_NOZORDER);
    win32_test::pump();
    EXPECT_GE(client().first, 300);
    EXPECT_GE(client().second, 200);
  });
}

}  // namespace
