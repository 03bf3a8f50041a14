// The date and time picker: the value in and out for every style, formats, "no date",
// and DTN_DATETIMECHANGE for a change the user makes with the keyboard.
#include "test_commctrl_parent.h"

#include "platform/win32/win32_test_accessible.h"

#include <QDBusConnection>
#include <QLocale>

namespace {

using namespace commctrl_test;

constexpr int kPicker = 500;

// Thursday, 29 February 2024, 13:45:10
constexpr SYSTEMTIME kLeapDay{2024, 2, 4, 29, 13, 45, 10, 0};

bool same_moment(const SYSTEMTIME& a, const SYSTEMTIME& b) {
  return a.wYear == b.wYear && a.wMonth == b.wMonth && a.wDay == b.wDay && a.wHour == b.wHour &&
         a.wMinute == b.wMinute && a.wSecond == b.wSecond;
}

class DateTimeTest : public CommonControlTest {
 protected:
  HWND make_picker(DWORD style) { return make(DATETIMEPICK_CLASSW, WS_TABSTOP | style, kPicker, 10, 10, 220, 24); }
  static BOOL set(HWND picker, const SYSTEMTIME& st) {
    return static_cast<BOOL>(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(&st)));
  }
  static LRESULT get(HWND picker, SYSTEMTIME* st) {
    return SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(st));
  }
};

TEST_F(DateTimeTest, ValueRoundTripsInEveryStyle) {
  const DWORD styles[] = {DTS_SHORTDATEFORMAT, DTS_LONGDATEFORMAT, DTS_SHORTDATECENTURYFORMAT | DTS_UPDOWN,
                          DTS_TIMEFORMAT};
  for (const DWORD style : styles) {
    SCOPED_TRACE(style);
    HWND picker = make_picker(style);
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(set(picker, kLeapDay));
    SYSTEMTIME st{};
    EXPECT_EQ(get(picker, &st), GDT_VALID);
    EXPECT_TRUE(same_moment(st, kLeapDay));
    EXPECT_EQ(st.wDayOfWeek, 4);

    SYSTEMTIME impossible = kLeapDay;
    impossible.wDay = 30;
    EXPECT_FALSE(set(picker, impossible));
    EXPECT_FALSE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0));  // no "none" without DTS_SHOWNONE
    EXPECT_EQ(get(picker, &st), GDT_VALID);
    EXPECT_TRUE(same_moment(st, kLeapDay));
    DestroyWindow(picker);
  }
  win32_test::pump();
  EXPECT_TRUE(g_notices.empty());  // the program's own changes are not told back
}

TEST_F(DateTimeTest, TimeStyleShowsHoursAndMinutesAndFormatsFollowThePicture) {
  // The style's own format is the locale's; this test reads it in the C locale.
  struct CLocale {
    QLocale saved;
    CLocale() { QLocale::setDefault(QLocale::c()); }
    ~CLocale() { QLocale::setDefault(saved); }
  } c_locale;
  HWND picker = make_picker(DTS_TIMEFORMAT);
  set(picker, kLeapDay);
  EXPECT_EQ(win32_test::control_text(picker), L"13:45");

  struct Case {
    const wchar_t* picture;
    const wchar_t* shown;
  };
  const Case cases[] = {
      {L"yyyy'-'MM'-'dd", L"2024-02-29"},
      {L"dd/MM/yyyy HH:mm:ss", L"29/02/2024 13:45:10"},
      {L"'Day' d', at' H 'o''clock'", L"Day 29, at 13 o'clock"},
      {L"HH.mm", L"13.45"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.picture);
    ASSERT_TRUE(SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(c.picture)));
    EXPECT_EQ(win32_test::control_text(picker), c.shown);
  }
  SendMessageW(picker, DTM_SETFORMATW, 0, 0);  // back to the style's own
  EXPECT_EQ(win32_test::control_text(picker), L"13:45");
}

TEST_F(DateTimeTest, ShowNoneHoldsNoDate) {
  HWND picker = make_picker(DTS_SHOWNONE);
  ASSERT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_NONE, 0));
  SYSTEMTIME st{};
  EXPECT_EQ(get(picker, &st), GDT_NONE);
  EXPECT_EQ(win32_test::control_text(picker), L"None");
  ASSERT_TRUE(set(picker, kLeapDay));
  EXPECT_EQ(get(picker, &st), GDT_VALID);
  EXPECT_TRUE(same_moment(st, kLeapDay));
}

TEST_F(DateTimeTest, ArrowKeyChangeIsToldToTheParent) {
  HWND picker = make_picker(DTS_TIMEFORMAT);
  set(picker, kLeapDay);
  SetFocus(picker);
  win32_test::pump();
  g_notices.clear();

  win32_test::press_key(VK_UP, win32_test::NONE, picker);
  win32_test::pump();
  SYSTEMTIME st{};
  ASSERT_EQ(get(picker, &st), GDT_VALID);
  EXPECT_EQ(st.wHour, 14);  // the hour field, where the cursor starts
  EXPECT_EQ(st.wMinute, 45);
  EXPECT_EQ(st.wDay, 29);  // a time picker keeps the date

  ASSERT_EQ(codes_from(picker), std::vector<UINT>{DTN_DATETIMECHANGE});
  const NMDATETIMECHANGE& change = g_notices.back().date_time;
  EXPECT_EQ(g_notices.back().id, kPicker);
  EXPECT_EQ(change.dwFlags, static_cast<DWORD>(GDT_VALID));
  EXPECT_TRUE(same_moment(change.st, st));
}

// What a screen reader is given: the value as the control's text, and the field the keys
// change as its description, told once as Left or Right move to it (a new value is told
// as a value); Left and Right go from field to field, Up and Down change the field,
// digits type into it.
TEST_F(DateTimeTest, TheValueIsReadAsTextAndTheFieldThatChangesIsTold) {
  struct CLocale {
    QLocale saved;
    CLocale() { QLocale::setDefault(QLocale::c()); }
    ~CLocale() { QLocale::setDefault(saved); }
  } c_locale;
  HWND picker = make_picker(DTS_SHORTDATECENTURYFORMAT);
  ASSERT_TRUE(SendMessageW(picker, DTM_SETFORMATW, 0, reinterpret_cast<LPARAM>(L"dd'/'MM'/'yyyy")));
  set(picker, kLeapDay);
  SetFocus(picker);
  win32_test::pump();
  win32_test::record_accessibility_events(true);
  win32_test::take_accessible_events();

  EXPECT_EQ(win32_test::accessible_node(picker).value, L"29/02/2024");
  EXPECT_EQ(win32_test::accessible_description(picker), L"Day 29");

  struct Step {
    int key;
    const wchar_t* value;
    const wchar_t* field;
    bool told;  // the field is told: a move to it
  };
  const Step steps[] = {
      {VK_RIGHT, L"29/02/2024", L"Month 02", true}, {VK_UP, L"29/03/2024", L"Month 03", false},
      {VK_RIGHT, L"29/03/2024", L"Year 2024", true}, {VK_RIGHT, L"29/03/2024", L"Year 2024", false},  // the last field
      {VK_DOWN, L"29/03/2023", L"Year 2023", false}, {VK_LEFT, L"29/03/2023", L"Month 03", true},
      {VK_LEFT, L"29/03/2023", L"Day 29", true},     {VK_LEFT, L"29/03/2023", L"Day 29", false},  // the first field
      {'1', L"1/03/2023", L"Day 1", false},          {'5', L"15/03/2023", L"Month 03", false},  // typed in, then on
  };
  for (const Step& step : steps) {
    win32_test::press_key(step.key, win32_test::NONE, picker);
    win32_test::pump();
    EXPECT_EQ(win32_test::control_text(picker), step.value) << step.key;
    EXPECT_EQ(win32_test::accessible_node(picker).value, step.value) << step.key;
    EXPECT_EQ(win32_test::accessible_description(picker), step.field) << step.key;
    // The new field is told once, as a new description; a new value only as a value.
    int told = 0;
    for (const auto& e : win32_test::take_accessible_events())
      if (e.window == picker && e.kind == win32_test::EventKind::description_changed) ++told;
    EXPECT_EQ(told, step.told ? 1 : 0) << step.key << " to " << win32_test::accessible_description(picker);
  }
  win32_test::record_accessibility_events(false);

  // The names come in the program's language.
  win32::set_date_time_field_names({L"Année", L"Mois", L"Jour", L"Heure", L"Minute", L"Seconde", L"AM/PM"});
  win32_test::press_key(VK_RIGHT, win32_test::NONE, picker);
  win32_test::pump();
  EXPECT_EQ(win32_test::accessible_description(picker), L"Année 2023");
  win32::set_date_time_field_names({L"Year", L"Month", L"Day", L"Hour", L"Minute", L"Second", L"AM/PM"});
}

// The layer sends a description change itself on Qt's accessibility bridge; where that
// bridge has no connection it knows (as here, with no reader on any bus), the change
// still goes out as Qt tells it, both when it happens and when it is told again before
// the control's focus: the layer's filter, run as Qt runs it for a reader, drops none.
TEST_F(DateTimeTest, AFieldChangeIsToldAsQtTellsItWhereQtsBridgeConnectionIsMissing) {
  ASSERT_FALSE(QDBusConnection(QStringLiteral("a11y")).isConnected());
  const QAccessible::UpdateHandler filter = QAccessible::installUpdateHandler(nullptr);
  QAccessible::installUpdateHandler(filter);
  ASSERT_NE(filter, nullptr) << "the layer installs its filter as it starts";
  HWND picker = make_picker(DTS_SHORTDATECENTURYFORMAT);
  set(picker, kLeapDay);
  SetFocus(picker);
  win32_test::pump();
  QWidget* widget = widget_of(picker);
  ASSERT_NE(widget, nullptr);

  struct Case {
    const char* what;
    QAccessible::Event told;  // what Qt tells the filter
    bool untold_before;       // the description changed while its changes went untold
    std::vector<win32_test::EventKind> heard;
  };
  const Case cases[] = {
      {"a new field", QAccessible::DescriptionChanged, false, {win32_test::EventKind::description_changed}},
      {"the focus after an untold field",
       QAccessible::Focus,
       true,
       {win32_test::EventKind::description_changed, win32_test::EventKind::focus}},
  };
  for (const Case& c : cases) {
    if (c.untold_before) {
      win32::UntoldChange untold(widget);
      widget->setAccessibleDescription(QStringLiteral("Month 02"));
    }
    win32_test::record_accessibility_events(true);
    win32_test::take_accessible_events();
    QAccessibleEvent event(widget, c.told);
    filter(&event);
    std::vector<win32_test::EventKind> heard;
    for (const auto& e : win32_test::take_accessible_events())
      if (e.window == picker) heard.push_back(e.kind);
    win32_test::record_accessibility_events(false);
    EXPECT_EQ(heard, c.heard) << c.what;
  }
}

}  // namespace
