// The Scheduler dialog (Ctrl+S) and its Add/Edit form, driven from the keyboard over the
// real database: what the list shows and says, what the form stores, its checks and
// their boxes.
#include "main_window_fixture.h"

#include "app/scheduler.h"
#include "core/player_state.h"
#include "data/database.h"
#include "platform/win32/win32_test.h"
#include "resources/dialog_scheduler.h"
#include "../support/set_clock.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::wstring>;
using Said = std::vector<std::string>;

using test_clock::g_now;

// Builds epoch seconds from a calendar time read as UTC. timegm ignores TZ, tm_year counts from
// 1900 and tm_mon from 0, so utc(2026, 12, 16, 9, 30) fills tm_year 126 and tm_mon 11.
int64_t utc(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  return static_cast<int64_t>(timegm(&t));
}

// Each test starts at 2026-12-16 09:30 UTC with an empty play list, no recorded message boxes and
// no pending speech, over the fixture's real database and main window.
class SchedulerDialogTest : public main_window_test::MainWindowTest {
 protected:
  void SetUp() override {
    // TZ is UTC so the form's date and time pickers and the list's labels show the same wall time
    // that utc() encodes; tzset makes the change take effect in this process.
    setenv("TZ", "UTC", 1);
    tzset();
    g_now = utc(2026, 12, 16, 9, 30);
    // The fixed time and the test clock are set before MainWindowTest::SetUp, so the window starts
    // under them.
    db_set_clock_for_tests(test_clock::now);
    MainWindowTest::SetUp();
    // No current entry, so the Add form's file field starts empty unless a test fills the play
    // list itself.
    g_playlist.clear();
    g_current_index = -1;
    win32_test::clear_message_boxes();
    // said() is called once only to drop what setup announced, so a test's first said() holds only
    // its own speech.
    said();
  }
  void TearDown() override {
    // The window is torn down while the test clock is still in place; only then are the clock and
    // TZ restored.
    MainWindowTest::TearDown();
    db_set_clock_for_tests(nullptr);
    unsetenv("TZ");
    tzset();
  }

  // Ctrl+S opens the dialog; `steps` run inside it, which is closed after them.
  void in_scheduler(const std::function<void(HWND)>& steps) {
    // Ctrl+S goes to the main window and is pumped with the accelerator table so it is translated
    // into the command that opens the dialog; in_next_dialog returns that dialog's handle, or null
    // if none opened.
    const HWND seen = in_next_dialog(steps, [&] {
      win32_test::press_key('S', win32_test::CTRL, main);
      win32_test::pump(0, main, accelerators);
    });
    EXPECT_TRUE(seen) << "the dialog did not open";
  }
  // Clicks `button` of the list and runs `steps` in the form it opens; true when it opened.
  static bool in_form(HWND dialog, int button, const std::function<void(HWND)>& steps) {
    return in_next_dialog(steps, [&] {
      // BM_CLICK acts like a mouse click, so the list dialog runs the button's own handler.
      SendMessageW(GetDlgItem(dialog, button), BM_CLICK, 0, 0);
      win32_test::pump();
    }) != nullptr;
  }

  // The key goes to whatever has the focus, then the queue is pumped so its effect is visible at
  // once.
  static void press(int key, int modifiers = win32_test::NONE) {
    win32_test::press_key(key, modifiers);
    win32_test::pump();
  }
  static HWND item(HWND dialog, int id) { return GetDlgItem(dialog, id); }
  static Lines lines(HWND dialog) { return win32_test::list_items(item(dialog, IDC_SCHEDULER_LIST)); }
  // LB_GETCURSEL gives LB_ERR (-1) when nothing is selected, which the Delete test checks once the
  // list is empty.
  static int selected(HWND dialog) {
    return static_cast<int>(SendDlgItemMessageW(dialog, IDC_SCHEDULER_LIST, LB_GETCURSEL, 0, 0));
  }
  static int choice(HWND form, int id) {
    return static_cast<int>(SendDlgItemMessageW(form, id, CB_GETCURSEL, 0, 0));
  }
  // CB_SETCURSEL does not notify the parent, so CBN_SELCHANGE is sent by hand; without it the form
  // would not react, for example by switching the file field for the radio list.
  static void choose(HWND form, int id, int index) {
    SendDlgItemMessageW(form, id, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    SendMessageW(form, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(item(form, id)));
    win32_test::pump();
  }
  // The field is focused and emptied first, so the typed keystrokes replace the text rather than
  // being added to it.
  static void type_into(HWND form, int id, const std::wstring& text) {
    SetFocus(item(form, id));
    SetDlgItemTextW(form, id, L"");
    win32_test::type_text(text);
    win32_test::pump();
  }
  static SYSTEMTIME picked(HWND form, int id) {
    SYSTEMTIME st{};
    SendDlgItemMessageW(form, id, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    return st;
  }
  // The picker's current value is read first so the fields not named keep theirs. For
  // IDC_EVENT_DATE the arguments are year, month and day; any other id takes hour and minute, and
  // c is unused.
  static void pick(HWND form, int id, int a, int b, int c = 0) {
    SYSTEMTIME st = picked(form, id);
    if (id == IDC_EVENT_DATE) {
      st.wYear = static_cast<WORD>(a);
      st.wMonth = static_cast<WORD>(b);
      st.wDay = static_cast<WORD>(c);
    } else {
      st.wHour = static_cast<WORD>(a);
      st.wMinute = static_cast<WORD>(b);
    }
    SendDlgItemMessageW(form, id, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st));
  }
  static void ok(HWND form) {
    SendMessageW(item(form, IDOK), BM_CLICK, 0, 0);
    win32_test::pump();
  }

  // Arguments follow the order the edit test confirms: name, action 0, source 0 (file), path,
  // radio id 0, time, repeat 1 (shown as "(Daily)"), enabled, duration, stop action 0. Returns the
  // new event's id.
  static int add(const std::wstring& name, int64_t time, bool enabled = true, int duration = 0) {
    return db_scheduled_event_insert(name, 0, 0, L"/music/" + name + L".mp3", 0, time, 1, enabled, duration, 0);
  }
  // Three events a day apart at 07:00, all after the fixed clock. Bravo is off with 30 minutes,
  // which gives the only "[Off]" and "[30 min]" labels.
  static void three_events() {
    add(L"Alpha", utc(2026, 12, 17, 7, 0));
    add(L"Bravo", utc(2026, 12, 18, 7, 0), false, 30);
    add(L"Charlie", utc(2026, 12, 19, 7, 0));
  }
  // Null when no box was shown, otherwise the most recent one.
  const win32_test::MessageBoxRecord* last_box() const {
    return win32_test::message_boxes().empty() ? nullptr : &win32_test::message_boxes().back();
  }
};

// Enter flips only the selected event. The label and the stored row change together, the new state
// is spoken, and the selection stays where it was.
TEST_F(SchedulerDialogTest, TheListShowsEachEventsLabelAndEnterTogglesKeepingTheSelection) {
  three_events();
  in_scheduler([&](HWND d) {
    EXPECT_EQ(win32_test::window_title(d), L"Scheduler");
    EXPECT_EQ(lines(d), (Lines{L"[On] Alpha - Play @ 2026-12-17 07:00 (Daily)",
                               L"[Off] Bravo - Play @ 2026-12-18 07:00 (Daily) [30 min]",
                               L"[On] Charlie - Play @ 2026-12-19 07:00 (Daily)"}));
    EXPECT_EQ(GetFocus(), item(d, IDC_SCHEDULER_LIST));
    EXPECT_EQ(selected(d), 0);

    press(VK_RETURN);
    EXPECT_EQ(lines(d)[0], L"[Off] Alpha - Play @ 2026-12-17 07:00 (Daily)");
    EXPECT_EQ(said(), Said{"Disabled"});
    EXPECT_EQ(selected(d), 0);
    EXPECT_TRUE(IsWindowVisible(d)) << "Enter does not close the dialog";

    press(VK_DOWN);
    press(VK_RETURN);
    EXPECT_EQ(lines(d)[1], L"[On] Bravo - Play @ 2026-12-18 07:00 (Daily) [30 min]");
    EXPECT_EQ(said(), Said{"Enabled"});
    EXPECT_EQ(selected(d), 1);
  });
  // Rows load in the order the list shows, so index 0 is Alpha and index 1 is Bravo.
  EXPECT_FALSE(db_scheduled_events_load()[0].enabled);
  EXPECT_TRUE(db_scheduled_events_load()[1].enabled);
}

// Delete removes the selected event without asking. The selection moves to the row that takes its
// place, or to the new last row when the last one went.
TEST_F(SchedulerDialogTest, DeleteRemovesAtOnceAndSelectsWhatTakesItsPlace) {
  three_events();
  in_scheduler([&](HWND d) {
    press(VK_END);
    ASSERT_EQ(selected(d), 2);
    press(VK_DELETE);
    EXPECT_EQ(said(), Said{"Schedule removed"});
    ASSERT_EQ(lines(d).size(), 2u);
    EXPECT_EQ(selected(d), 1);  // the new last one
    press(VK_HOME);
    press(VK_DELETE);
    EXPECT_EQ(lines(d), Lines{L"[Off] Bravo - Play @ 2026-12-18 07:00 (Daily) [30 min]"});
    EXPECT_EQ(selected(d), 0);
    press(VK_DELETE);
    EXPECT_TRUE(lines(d).empty());
    // With the list empty, nothing can be selected.
    EXPECT_EQ(selected(d), LB_ERR);
    EXPECT_EQ(said(), (Said{"Schedule removed", "Schedule removed"}));
    EXPECT_TRUE(win32_test::message_boxes().empty()) << "no confirmation";
    press(VK_ESCAPE);
    EXPECT_FALSE(IsWindowVisible(d));
  });
  EXPECT_TRUE(db_scheduled_events_load().empty());
  // After Escape the focus is back on the main window.
  EXPECT_EQ(GetFocus(), main);
}

// A form that opens is found by a timer its loop would run, and closed.
int g_loops_before = 0;
// Set by close_a_form only when it finds a form open.
bool g_form_opened = false;
// A zero-delay thread timer only fires when some message loop dispatches it. KillTimer makes it
// one-shot. If no modal loop was opened beyond the count taken before the click, no form is open
// and nothing happens. Otherwise the active window gets IDCANCEL so the test does not hang inside
// the form.
void CALLBACK close_a_form(HWND, UINT, UINT_PTR id, DWORD) {
  KillTimer(nullptr, id);
  if (win32_test::modal_loops_open() <= g_loops_before) return;
  g_form_opened = true;
  SendMessageW(GetActiveWindow(), WM_COMMAND, IDCANCEL, 0);
}

TEST_F(SchedulerDialogTest, EditWithoutASelectionSaysSoAndOpensNothing) {
  three_events();
  in_scheduler([&](HWND d) {
    // WPARAM -1 clears the selection that the dialog makes on opening.
    SendDlgItemMessageW(d, IDC_SCHEDULER_LIST, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    g_loops_before = win32_test::modal_loops_open();
    g_form_opened = false;
    // The timer is armed before the click, so a form's modal loop would fire it while the form is
    // open.
    SetTimer(nullptr, 0, 0, close_a_form);
    SendMessageW(item(d, IDC_SCHEDULER_EDIT), BM_CLICK, 0, 0);
    win32_test::pump();
    EXPECT_FALSE(g_form_opened);
    EXPECT_EQ(said(), Said{"No schedule selected"});
  });
}

// Sized by the user: the list and the buttons keep to the edges, in pixels.
TEST_F(SchedulerDialogTest, TheListAndButtonsFollowTheDialogsSize) {
  in_scheduler([&](HWND d) {
    // 900 by 700 is the outer size, frame included, so the expected places are built from the
    // client rectangle rather than from these numbers.
    SetWindowPos(d, nullptr, 0, 0, 900, 700, SWP_NOMOVE | SWP_NOZORDER);
    win32_test::pump();
    RECT client{};
    GetClientRect(d, &client);
    const int w = client.right, h = client.bottom;
    const struct {
      int id, x, y, cx, cy;
    } places[] = {{IDC_SCHEDULER_LIST, 7, 20, w - 14, h - 60},
                  {IDC_SCHEDULER_ADD, 7, h - 32, 50, 14},
                  {IDC_SCHEDULER_EDIT, 64, h - 32, 50, 14},
                  {IDCANCEL, w - 64, h - 22, 50, 14}};
    for (const auto& p : places) {
      RECT r{};
      GetWindowRect(item(d, p.id), &r);
      // RECT holds left/top and right/bottom as two POINTs, so two conversions turn the screen
      // rectangle into client coordinates.
      ScreenToClient(d, reinterpret_cast<POINT*>(&r.left));
      ScreenToClient(d, reinterpret_cast<POINT*>(&r.right));
      EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right - r.left, r.bottom - r.top}),
                (std::vector<LONG>{p.x, p.y, p.cx, p.cy}))
          << p.id;
    }
    MINMAXINFO limits{};
    // WM_GETMINMAXINFO is sent directly to read the smallest size the dialog allows dragging to,
    // 300 by 200.
    SendMessageW(d, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&limits));
    EXPECT_EQ(limits.ptMinTrackSize.x, 300);
    EXPECT_EQ(limits.ptMinTrackSize.y, 200);
  });
}

// A new event: the pickers show the next hour, the file field the current entry; what
// is typed and picked is stored, and the new event is the one selected.
TEST_F(SchedulerDialogTest, AddStoresWhatTheFormHoldsAndSelectsTheNewEvent) {
  three_events();
  g_playlist = {L"/music/now.mp3", L"/music/current.ogg"};
  // With index 1 current, the Add form's file field starts with the second entry.
  g_current_index = 1;
  in_scheduler([&](HWND d) {
    ASSERT_TRUE(in_form(d, IDC_SCHEDULER_ADD, [&](HWND f) {
      EXPECT_EQ(win32_test::window_title(f), L"Add Scheduled Event");
      EXPECT_EQ(GetFocus(), item(f, IDC_EVENT_NAME));
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_FILE)), L"/music/current.ogg");
      EXPECT_EQ(win32_test::list_items(item(f, IDC_EVENT_ACTION)), (Lines{L"Playback", L"Recording", L"Both"}));
      EXPECT_EQ(win32_test::list_items(item(f, IDC_EVENT_SOURCE)), (Lines{L"File", L"Radio"}));
      EXPECT_EQ(win32_test::list_items(item(f, IDC_EVENT_REPEAT)),
                (Lines{L"Once", L"Daily", L"Weekly", L"Weekdays", L"Weekends", L"Monthly"}));
      EXPECT_EQ(win32_test::list_items(item(f, IDC_EVENT_STOP)), (Lines{L"Both", L"Playback only", L"Recording only"}));
      for (const int id : {IDC_EVENT_ACTION, IDC_EVENT_SOURCE, IDC_EVENT_REPEAT, IDC_EVENT_STOP})
        EXPECT_EQ(choice(f, id), 0) << id;
      EXPECT_EQ(IsDlgButtonChecked(f, IDC_EVENT_ENABLED), static_cast<UINT>(BST_CHECKED));
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_DURATION)), L"0");
      const SYSTEMTIME day = picked(f, IDC_EVENT_DATE), clock = picked(f, IDC_EVENT_TIME);
      // The date is packed as yyyymmdd: 2026*10000 + 12*100 + 16 = 20261216.
      EXPECT_EQ(day.wYear * 10000 + day.wMonth * 100 + day.wDay, 20261216);
      // The clock is 09:30, so the next hour is 10:30, packed as hhmm 1030.
      EXPECT_EQ(clock.wHour * 100 + clock.wMinute, 1030);

      // The name field already has the focus, so the text lands there.
      win32_test::type_text(L"Evening concert");
      // Action 2 is "Both", labelled "Play+Record"; repeat 2 is "Weekly"; stop 1 is "Playback
      // only".
      choose(f, IDC_EVENT_ACTION, 2);
      pick(f, IDC_EVENT_DATE, 2026, 12, 18);
      pick(f, IDC_EVENT_TIME, 20, 15);
      choose(f, IDC_EVENT_REPEAT, 2);
      type_into(f, IDC_EVENT_DURATION, L"90");
      choose(f, IDC_EVENT_STOP, 1);
      ok(f);
      EXPECT_FALSE(IsWindowVisible(f));
    }));
    EXPECT_EQ(said(), Said{"Schedule added"});
    ASSERT_EQ(lines(d).size(), 4u);
    // The new event sits at index 2, not at the end. Its time, the 18th at 20:15, falls after
    // Bravo's 18th at 07:00 and before Charlie's 19th.
    EXPECT_EQ(lines(d)[2], L"[On] Evening concert - Play+Record @ 2026-12-18 20:15 (Weekly) [90 min]");
    EXPECT_EQ(selected(d), 2);
    EXPECT_EQ(GetFocus(), item(d, IDC_SCHEDULER_LIST));
  });
  const ScheduledEvent e = db_scheduled_events_load()[2];
  EXPECT_EQ(e.source_path, L"/music/current.ogg");
  // Source 0 is File, with no station. A new event has never run, so last_run is 0.
  EXPECT_EQ(e.source_type, 0);
  EXPECT_EQ(e.radio_station_id, 0);
  EXPECT_EQ(e.scheduled_time, utc(2026, 12, 18, 20, 15));
  EXPECT_EQ(e.stop_action, 1);
  EXPECT_EQ(e.last_run, 0);
}

// Durations as typed: digits, nothing, and more minutes than the timer can count.
TEST_F(SchedulerDialogTest, TheDurationFieldStoresWhatFitsTheTimerElseNoLimit) {
  // 35791 minutes is 2,147,460,000 ms, within a signed 32-bit count; 35792 minutes is
  // 2,147,520,000 ms, which is past it and is stored as 0, like an empty field and the
  // eleven-digit entry.
  const struct {
    const wchar_t* typed;
    int stored;
  } cases[] = {{L"0", 0}, {L"", 0}, {L"45", 45}, {L"35791", 35791}, {L"35792", 0}, {L"99999999999", 0}};
  for (const auto& c : cases) {
    in_scheduler([&](HWND d) {
      ASSERT_TRUE(in_form(d, IDC_SCHEDULER_ADD, [&](HWND f) {
        // The name and a file are filled in so the form's checks pass and only the duration
        // varies.
        win32_test::type_text(L"Timed");
        type_into(f, IDC_EVENT_FILE, L"/music/a.mp3");
        type_into(f, IDC_EVENT_DURATION, c.typed);
        ok(f);
      }));
    });
    const std::vector<ScheduledEvent> events = db_scheduled_events_load();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].duration, c.stored) << c.typed;
    // Each case is removed so the next one again finds exactly one event.
    db_scheduled_event_delete(events[0].id);
  }
}

// The checks in their order: each warns, moves the focus and keeps the form open; the
// caption is "Add Schedule" while editing too.
TEST_F(SchedulerDialogTest, TheChecksWarnInOrderCaptionedAddScheduleAlsoWhileEditing) {
  // One event exists so that Edit finds a selected row to open.
  add(L"Existing", utc(2026, 12, 17, 7, 0));
  for (const int button : {IDC_SCHEDULER_ADD, IDC_SCHEDULER_EDIT}) {
    SCOPED_TRACE(button);
    in_scheduler([&](HWND d) {
      ASSERT_TRUE(in_form(d, button, [&](HWND f) {
        const struct {
          std::function<void()> change;
          const wchar_t* text;
          int focus;
        } steps[] = {
            {[&] { SetDlgItemTextW(f, IDC_EVENT_NAME, L""); }, L"Please enter a name.", IDC_EVENT_NAME},
            {[&] {
               SetDlgItemTextW(f, IDC_EVENT_NAME, L"Named");
               SetDlgItemTextW(f, IDC_EVENT_FILE, L"");
             },
             L"Please select a file.", IDC_EVENT_FILE},
            // No favourites: the radio list has nothing to choose.
            {[&] { choose(f, IDC_EVENT_SOURCE, 1); }, L"Please select a radio station.", IDC_EVENT_RADIO},
        };
        for (const auto& step : steps) {
          step.change();
          // The focus is put on OK first, so the focus check proves the form moved it to the field
          // at fault.
          SetFocus(item(f, IDOK));
          // Clearing the record makes last_box the box from this click alone.
          win32_test::clear_message_boxes();
          ok(f);
          ASSERT_NE(last_box(), nullptr);
          EXPECT_EQ(last_box()->text, step.text);
          EXPECT_EQ(last_box()->caption, L"Add Schedule");
          // The mask 0xF0 keeps only the MB_ICON bits of the box's type.
          EXPECT_EQ(last_box()->type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
          EXPECT_TRUE(IsWindowVisible(f));
          EXPECT_EQ(GetFocus(), item(f, step.focus));
        }
      }));
    });
  }
  // No warned save was stored; only the existing event remains.
  EXPECT_EQ(db_scheduled_events_load().size(), 1u);
}

// The source chooses which of the file field and the radio list is shown.
TEST_F(SchedulerDialogTest, TheSourceShowsTheFileFieldOrTheRadioList) {
  in_scheduler([&](HWND d) {
    ASSERT_TRUE(in_form(d, IDC_SCHEDULER_ADD, [&](HWND f) {
      const auto shown = [&] {
        return std::vector<bool>{IsWindowVisible(item(f, IDC_EVENT_FILE)) != 0,
                                 IsWindowVisible(item(f, IDC_EVENT_BROWSE)) != 0,
                                 IsWindowVisible(item(f, IDC_EVENT_RADIO)) != 0};
      };
      EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));
      // SetUp left the play list empty, so there is no entry to fill the field with.
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_FILE)), L"") << "no current entry";
      SetFocus(item(f, IDC_EVENT_SOURCE));
      // A real key in the focused combo box sends its own CBN_SELCHANGE, unlike choose.
      press(VK_DOWN);  // Radio, from the keyboard
      EXPECT_EQ(choice(f, IDC_EVENT_SOURCE), 1);
      EXPECT_EQ(shown(), (std::vector<bool>{false, false, true}));
      press(VK_UP);
      EXPECT_EQ(shown(), (std::vector<bool>{true, true, false}));
    }));
  });
}

// The "..." button: the chosen file goes into the field; only existing files are taken.
TEST_F(SchedulerDialogTest, TheBrowseButtonPutsTheChosenFileInTheField) {
  const fs::path song = root / "Song.MP3";
  // The file must exist, since the dialog is asked to accept only existing files.
  std::ofstream(song) << "x";
  in_scheduler([&](HWND d) {
    ASSERT_TRUE(in_form(d, IDC_SCHEDULER_ADD, [&](HWND f) {
      win32_test::clear_file_dialogs();
      win32_test::answer_next_file_dialog({song.wstring()});
      SendMessageW(item(f, IDC_EVENT_BROWSE), BM_CLICK, 0, 0);
      win32_test::pump();
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_FILE)), song.wstring());
      // The second answer names a file never created, and the field keeps the first file.
      win32_test::answer_next_file_dialog({(root / "gone.mp3").wstring()});
      SendMessageW(item(f, IDC_EVENT_BROWSE), BM_CLICK, 0, 0);
      win32_test::pump();
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_FILE)), song.wstring());
      ASSERT_EQ(win32_test::file_dialogs().size(), 2u);
      const win32_test::FileDialogRecord& asked = win32_test::file_dialogs()[0];
      EXPECT_EQ(asked.owner, f);
      EXPECT_EQ(asked.title, L"Select Audio File");
      EXPECT_EQ(asked.flags & (OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST),
                static_cast<DWORD>(OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST));
      // The refused path leaves a non-empty problem in that dialog's record.
      EXPECT_FALSE(win32_test::file_dialogs()[1].problem.empty());
    }));
  });
}

// An event whose favourite is gone: the first favourite is chosen, and OK stores its id
// and its URL as it is now.
TEST_F(SchedulerDialogTest, EditingAnEventWhoseFavouriteIsGoneTakesTheFirstFavourite) {
  const int kept = db_radio_favorite_insert(L"Jazz FM", L"http://jazz.example/stream");
  db_radio_favorite_insert(L"News", L"http://news.example/live");
  // The event is stored on this favourite, which is then deleted, so its radio id no longer
  // matches any station.
  const int gone = db_radio_favorite_insert(L"Gone", L"http://gone.example/old");
  const int id =
      db_scheduled_event_insert(L"Radio hour", 0, 1, L"http://gone.example/old", gone, utc(2026, 12, 20, 8, 45), 5,
                                false, 60, 2);
  db_radio_favorite_delete(gone);
  in_scheduler([&](HWND d) {
    ASSERT_TRUE(in_form(d, IDC_SCHEDULER_EDIT, [&](HWND f) {
      EXPECT_EQ(win32_test::window_title(f), L"Edit Scheduled Event");
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_NAME)), L"Radio hour");
      EXPECT_EQ(choice(f, IDC_EVENT_SOURCE), 1);
      EXPECT_TRUE(IsWindowVisible(item(f, IDC_EVENT_RADIO)));
      // Only the two remaining favourites are listed, and the first is chosen in place of the
      // deleted one.
      EXPECT_EQ(win32_test::list_items(item(f, IDC_EVENT_RADIO)), (Lines{L"Jazz FM", L"News"}));
      EXPECT_EQ(choice(f, IDC_EVENT_RADIO), 0);
      // Repeat 5 is "Monthly" and stop 2 is "Recording only" in the lists the Add test checks.
      EXPECT_EQ(choice(f, IDC_EVENT_REPEAT), 5);
      EXPECT_EQ(choice(f, IDC_EVENT_STOP), 2);
      EXPECT_EQ(IsDlgButtonChecked(f, IDC_EVENT_ENABLED), static_cast<UINT>(BST_UNCHECKED));
      EXPECT_EQ(win32_test::control_text(item(f, IDC_EVENT_DURATION)), L"60");
      const SYSTEMTIME clock = picked(f, IDC_EVENT_TIME);
      EXPECT_EQ(clock.wHour * 100 + clock.wMinute, 845);
      ok(f);
    }));
    EXPECT_EQ(said(), Said{"Schedule updated"});
    EXPECT_EQ(selected(d), 0);
  });
  const ScheduledEvent e = db_scheduled_events_load()[0];
  EXPECT_EQ(e.id, id);
  EXPECT_EQ(e.radio_station_id, kept);
  EXPECT_EQ(e.source_path, L"http://jazz.example/stream");
  EXPECT_EQ(e.scheduled_time, utc(2026, 12, 20, 8, 45));
  EXPECT_FALSE(e.enabled);
  EXPECT_EQ(e.duration, 60);
}

// A closed database: the list is empty and a save fails with its error box.
TEST_F(SchedulerDialogTest, AFailedSaveShowsItsErrorBoxAndKeepsTheForm) {
  add(L"Existing", utc(2026, 12, 17, 7, 0));
  in_scheduler([&](HWND d) {
    ASSERT_TRUE(in_form(d, IDC_SCHEDULER_EDIT, [&](HWND f) {
      // The database is closed only after the form has loaded the event, so OK itself is what
      // fails.
      db_close();
      ok(f);
      ASSERT_NE(last_box(), nullptr);
      EXPECT_EQ(last_box()->text, L"Failed to update scheduled event.");
      EXPECT_EQ(last_box()->caption, L"Edit Schedule");
      EXPECT_EQ(last_box()->type & 0xF0u, static_cast<UINT>(MB_ICONERROR));
      EXPECT_TRUE(IsWindowVisible(f));
    }));
    // The database is still closed, so adding fails too, under the Add caption.
    ASSERT_TRUE(in_form(d, IDC_SCHEDULER_ADD, [&](HWND f) {
      win32_test::type_text(L"New");
      type_into(f, IDC_EVENT_FILE, L"/music/a.mp3");
      ok(f);
      ASSERT_NE(last_box(), nullptr);
      EXPECT_EQ(last_box()->text, L"Failed to add scheduled event.");
      EXPECT_EQ(last_box()->caption, L"Add Schedule");
      EXPECT_TRUE(IsWindowVisible(f));
    }));
  });
  // The database is reopened before teardown, and the test expects this to succeed.
  EXPECT_TRUE(db_open());
}

}  // namespace
