// The date and time picker, on QDateTimeEdit: Up and Down change the field the cursor is
// in and digits type, by Qt's own handling of the keys the procedure passes on; Left and
// Right go from field to field. A screen reader reads the value as the control's text
// and the field as its description ("Hour 14"). Each new value is told as such; a move
// to another field is told once, as the new description; the caret's moves are not,
// a reader would read them as a selection ("18", "unselected", "Dec", "selected").
// One widget class serves every style, so that DTM_SETFORMATW may mix date and time
// fields. The value is a plain local date and time, held as UTC so that no daylight
// saving gap can make a time of day impossible.
#include "platform/win32/win32_commctrl.h"
#include "platform/win32/win32_internal.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>

namespace win32 {
namespace {

// Year, month, day, hour, minute, second, AM/PM; the program gives them in its language.
QStringList& field_names() {
  static QStringList names{QStringLiteral("Year"),   QStringLiteral("Month"),  QStringLiteral("Day"),
                           QStringLiteral("Hour"),   QStringLiteral("Minute"), QStringLiteral("Second"),
                           QStringLiteral("AM/PM")};
  return names;
}

class DateTimePicker : public QDateTimeEdit {
 public:
  explicit DateTimePicker(QWidget* parent) : QDateTimeEdit(parent) {
    setProperty(kTellsFieldsProperty, true);
    connect(lineEdit(), &QLineEdit::cursorPositionChanged, this, [this] { tell_field(); });
    connect(this, &QDateTimeEdit::dateTimeChanged, this, [this] {
      tell_value();
      tell_field();
    });
    tell_value();
  }

  // Qt's spin box gives a reader the "value" property as its number; a date has none, so
  // every change looked like no change and went unsaid.
  void tell_value() { setProperty("value", static_cast<double>(dateTime().toMSecsSinceEpoch())); }

  // The field the keys change: its name, then what it shows.
  QString field_text() const {
    const Section section = currentSection();
    const int index = field_index(section);
    if (index < 0) return {};
    return field_names().value(index) + u' ' + sectionText(section);
  }
  // Kept as the description, read with the focus; `aloud`, said now. A new value is
  // told as a value: its field is not said again.
  void tell_field(bool aloud = false) {
    const QString text = field_text();
    if (aloud && hasFocus()) {
      // The cursor's move may have set it untold already, and Qt 6.8 tells no change
      // to the description it has (6.4 did): the change is told here then.
      if (accessibleDescription() != text) {
        setAccessibleDescription(text);
        return;
      }
      QAccessibleEvent change(this, QAccessible::DescriptionChanged);
      QAccessible::updateAccessibility(&change);
      return;
    }
    if (accessibleDescription() == text) return;
    UntoldChange untold(this);
    setAccessibleDescription(text);
  }
  // One field on (+1) or back (-1), the whole field selected; false at either end.
  bool move_field(int step) {
    const int to = currentSectionIndex() + step;
    if (to < 0 || to >= sectionCount()) return false;
    setCurrentSectionIndex(to);
    setSelectedSection(currentSection());
    tell_field(true);
    return true;
  }

 private:
  static int field_index(Section section) {
    switch (section) {
      case YearSection: return 0;
      case MonthSection: return 1;
      case DaySection: return 2;
      case HourSection: return 3;
      case MinuteSection: return 4;
      case SecondSection: return 5;
      case AmPmSection: return 6;
      default: return -1;
    }
  }
};

const QDate kFirstDate(1601, 1, 1);
const QDate kLastDate(9999, 12, 31);

bool time_style(DWORD style) { return (style & 0x0C) == 0x08; }

QString without_seconds(QString format) {
  format.remove(QRegularExpression(QStringLiteral("[:.]s{1,2}")));
  return format;
}

// Two-digit years are hard to type into (they land in the 1900s), so dates show four.
QString with_full_year(QString format) {
  if (!format.contains(QStringLiteral("yyyy"))) format.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  return format;
}

QString default_format(DWORD style) {
  const QLocale locale;
  if (time_style(style)) return without_seconds(locale.timeFormat(QLocale::ShortFormat));
  if ((style & 0x0C) == DTS_LONGDATEFORMAT) return locale.dateFormat(QLocale::LongFormat);
  return with_full_year(locale.dateFormat(QLocale::ShortFormat));
}

void append_literal(QString* out, const QString& text) {
  if (text.isEmpty()) return;
  QString quoted = text;
  quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
  *out += QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// A Windows picture ("dd'/'MM'/'yyyy hh':'mm tt") as Qt's display format.
QString qt_format(const std::wstring& windows) {
  const QString in = to_qstring(windows);
  QString out;
  qsizetype i = 0;
  while (i < in.size()) {
    const QChar c = in[i];
    if (c == QLatin1Char('\'')) {
      QString literal;
      ++i;
      while (i < in.size()) {
        if (in[i] == QLatin1Char('\'')) {
          if (i + 1 < in.size() && in[i + 1] == QLatin1Char('\'')) {
            literal += QLatin1Char('\'');
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        literal += in[i++];
      }
      append_literal(&out, literal);
      continue;
    }
    qsizetype run = 1;
    while (i + run < in.size() && in[i + run] == c) ++run;
    i += run;
    const auto n = [&](int most) { return static_cast<qsizetype>(std::min<qsizetype>(run, most)); };
    switch (c.unicode()) {
      case 'd': out += QString(n(4), QLatin1Char('d')); break;
      case 'M': out += QString(n(4), QLatin1Char('M')); break;
      case 'y': out += run >= 3 ? QStringLiteral("yyyy") : QStringLiteral("yy"); break;
      case 'h': out += QString(n(2), QLatin1Char('h')); break;
      case 'H': out += QString(n(2), QLatin1Char('H')); break;
      case 'm': out += QString(n(2), QLatin1Char('m')); break;
      case 's': out += QString(n(2), QLatin1Char('s')); break;
      case 't': out += QStringLiteral("AP"); break;
      case 'g':  // era
      case 'X':  // fields the program draws itself
        break;
      default:
        if (c.isLetter()) append_literal(&out, QString(run, c));
        else out += QString(run, c);
        break;
    }
  }
  return out;
}

QDateTime none_value() { return QDateTime(kFirstDate.addDays(-1), QTime(0, 0), Qt::UTC); }

bool shows_none(const QDateTimeEdit* edit, DWORD style) {
  return (style & DTS_SHOWNONE) && edit->dateTime() == none_value();
}

void to_systemtime(const QDateTime& value, SYSTEMTIME* st) {
  const QDate d = value.date();
  const QTime t = value.time();
  st->wYear = static_cast<WORD>(d.year());
  st->wMonth = static_cast<WORD>(d.month());
  st->wDayOfWeek = static_cast<WORD>(d.dayOfWeek() % 7);  // Sunday is 0
  st->wDay = static_cast<WORD>(d.day());
  st->wHour = static_cast<WORD>(t.hour());
  st->wMinute = static_cast<WORD>(t.minute());
  st->wSecond = static_cast<WORD>(t.second());
  st->wMilliseconds = static_cast<WORD>(t.msec());
}

bool from_systemtime(const SYSTEMTIME& st, QDateTime* value) {
  const QDate d(st.wYear, st.wMonth, st.wDay);
  const QTime t(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
  if (!d.isValid() || !t.isValid() || d < kFirstDate || d > kLastDate) return false;
  *value = QDateTime(d, t, Qt::UTC);
  return true;
}

void tell_parent(QDateTimeEdit* edit) {
  if (programmatic_change()) return;
  Window* w = window_from_widget(edit);
  if (!w || !w->created) return;
  NMDATETIMECHANGE change{};
  change.dwFlags = shows_none(edit, w->style) ? GDT_NONE : GDT_VALID;
  if (change.dwFlags == GDT_VALID) to_systemtime(edit->dateTime(), &change.st);
  notify_parent(w->handle, DTN_DATETIMECHANGE, &change.nmhdr);
}

LRESULT CALLBACK date_time_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* edit = w ? dynamic_cast<DateTimePicker*>(w->widget.data()) : nullptr;
  if (!edit) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_KEYDOWN:
      if ((wparam == VK_LEFT || wparam == VK_RIGHT) && GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0 &&
          GetKeyState(VK_MENU) >= 0) {
        edit->move_field(wparam == VK_RIGHT ? +1 : -1);
        return 0;
      }
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case DTM_GETSYSTEMTIME: {
      auto* st = reinterpret_cast<SYSTEMTIME*>(lparam);
      if (!st) return GDT_ERROR;
      if (shows_none(edit, w->style)) return GDT_NONE;
      to_systemtime(edit->dateTime(), st);
      return GDT_VALID;
    }
    case DTM_SETSYSTEMTIME: {
      QDateTime value;
      if (wparam == GDT_NONE) {
        if (!(w->style & DTS_SHOWNONE)) return FALSE;
        value = none_value();
      } else {
        const auto* st = reinterpret_cast<const SYSTEMTIME*>(lparam);
        if (wparam != GDT_VALID || !st || !from_systemtime(*st, &value)) return FALSE;
      }
      ProgrammaticChange quiet;
      edit->setDateTime(value);
      return TRUE;
    }
    case DTM_SETFORMATW: {
      const auto* format = reinterpret_cast<LPCWSTR>(lparam);
      ProgrammaticChange quiet;
      const QDateTime value = edit->dateTime();  // a format without the time would drop it
      edit->setDisplayFormat(format ? qt_format(format) : default_format(w->style));
      edit->setDateTime(value);
      edit->tell_field();
      return TRUE;
    }
    case WM_GETTEXT:  // what it shows, as Windows answers
      return copy_to_buffer(from_qstring(edit->text()), reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(from_qstring(edit->text()).size());
    default:
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

void register_date_time_picker_class() {
  install_date_time_accessible();
  register_builtin_class(DATETIMEPICK_CLASSW, date_time_proc, [](Window* window, QWidget* parent) -> QWidget* {
    const DWORD style = window->style;
    auto* edit = new DateTimePicker(parent);
    // The layout is the system's; the month names are in the interface's language.
    edit->setLocale(ui_locale());
    edit->setTimeSpec(Qt::UTC);
    const bool none = style & DTS_SHOWNONE;
    edit->setDateTimeRange(none ? none_value() : QDateTime(kFirstDate, QTime(0, 0), Qt::UTC),
                           QDateTime(kLastDate, QTime(23, 59, 59, 999), Qt::UTC));
    if (none) edit->setSpecialValueText(QStringLiteral("None"));
    edit->setDisplayFormat(default_format(style));
    edit->setCalendarPopup(!time_style(style) && !(style & DTS_UPDOWN));
    edit->setFocusPolicy(Qt::StrongFocus);
    const QDateTime now = QDateTime::currentDateTime();
    const QTime t = now.time();
    edit->setDateTime(QDateTime(now.date(), QTime(t.hour(), t.minute(), t.second()), Qt::UTC));
    QObject::connect(edit, &QDateTimeEdit::dateTimeChanged, edit, [edit](const QDateTime&) { tell_parent(edit); });
    edit->tell_field();
    return edit;
  });
}

void set_date_time_field_names(const std::vector<std::wstring>& names) {
  QStringList& list = field_names();
  for (qsizetype i = 0; i < list.size() && i < static_cast<qsizetype>(names.size()); ++i)
    list[i] = to_qstring(names[static_cast<size_t>(i)]);
}

}  // namespace win32
