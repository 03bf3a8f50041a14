// EDIT: single-line (QLineEdit) and multi-line (QPlainTextEdit) text fields. Line
// breaks are "\r\n" to the program and count two characters in its positions and
// limits, as on Windows.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QValidator>

#include <climits>

namespace win32 {
namespace {

// Starting character limit for both kinds; it becomes the line edit's maxLength, and EM_LIMITTEXT
// replaces it.
constexpr int kDefaultLimit = 30000;

// Per-control state, stored in window->control. `limit` counts in program characters, so each line
// break costs two.
struct EditData : StandardControlData {
  bool multiline = false;
  int limit = kDefaultLimit;
  // Multi-line: the span the user's edit inserted, for the case, digit and limit rules.
  int change_start = -1;
  // Both ends stay -1 while no user edit is pending; apply_rules reads them and then resets them.
  int change_end = -1;
  // True while apply_rules rewrites the document, so the contentsChange and textChanged signals
  // that its own edits raise are ignored and it does not re-enter.
  bool fixing = false;
};

// Upper or lower case as the style asks.
QString cased(const QString& text, DWORD style) {
  // Upper case is tested first, so a style with both case flags gives upper case.
  if (style & ES_UPPERCASE) return text.toUpper();
  if (style & ES_LOWERCASE) return text.toLower();
  return text;
}

bool is_digit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Single-line rules: case is forced, and with ES_NUMBER an edit that would bring in
// anything but digits is refused (typed or pasted); the program's own text is kept.
class EditValidator : public QValidator {
 public:
  EditValidator(DWORD style, QObject* parent) : QValidator(parent), style_(style) {}
  // Rewrites the input in the forced case. With ES_NUMBER, any non-digit makes the whole input
  // Invalid, so QLineEdit rejects the keystroke or paste.
  State validate(QString& input, int&) const override {
    input = cased(input, style_);
    if (style_ & ES_NUMBER)
      for (QChar c : input)
        if (!is_digit(c)) return Invalid;
    return Acceptable;
  }

 private:
  DWORD style_;
};

// The document's text with each line break as one '\n' (positions are Qt's).
QString plain_of(const QPlainTextEdit* edit) {
  // toRawText keeps U+2029 between blocks and U+2028 for soft breaks; swapping each for '\n' keeps
  // the string's indices equal to document positions.
  QString text = edit->document()->toRawText();
  for (QChar& c : text)
    if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = QLatin1Char('\n');
  return text;
}

// Only multi-line text loses its "\r\n" pairs. A lone '\r' stays as it is.
QString from_program(const std::wstring& text, bool multiline) {
  QString q = to_qstring(text);
  if (multiline) q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return q;
}

std::wstring to_program(QString text, bool multiline) {
  if (multiline) text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return from_qstring(text);
}

// Each '\n' adds one more because the program sees it as "\r\n": "ab\ncd" has size 5 and program
// length 6.
int program_length(const QString& plain) { return static_cast<int>(plain.size() + plain.count(QLatin1Char('\n'))); }

// Adds one for each break before pos. In "ab\ncd", Qt position 4 ('d') becomes 4 + 1 = 5.
int program_position(const QString& plain, int pos) {
  pos = std::clamp(pos, 0, static_cast<int>(plain.size()));
  return pos + static_cast<int>(QStringView(plain).left(pos).count(QLatin1Char('\n')));
}

// Walks the text, stepping `at` by 2 across a break. In "ab\ncd", program 2 gives 2, and program 3
// (between '\r' and '\n') gives 3, the position after the break. Anything past the end gives the
// text's size.
int qt_position(const QString& plain, int program_pos) {
  int at = 0;
  for (int i = 0; i < plain.size(); ++i) {
    if (at >= program_pos) return i;
    at += plain[i] == QLatin1Char('\n') ? 2 : 1;
  }
  return static_cast<int>(plain.size());
}

// qobject_cast yields null for the other widget kind, so at most one of these helpers succeeds for
// a window.
QLineEdit* line_of(Window* w) { return qobject_cast<QLineEdit*>(w->widget.data()); }
QPlainTextEdit* multi_of(Window* w) { return qobject_cast<QPlainTextEdit*>(w->widget.data()); }

// Falls back to the cached text when the window has neither widget.
std::wstring text_of(Window* w) {
  if (QLineEdit* line = line_of(w)) return from_qstring(line->text());
  if (QPlainTextEdit* multi = multi_of(w)) return to_program(plain_of(multi), true);
  return w->text;
}

// setReadOnly resets the interaction flags itself, so the flags must be set after it to take
// effect.
void set_read_only(QPlainTextEdit* edit, bool read_only) {
  edit->setReadOnly(read_only);
  // Read-only text stays readable with the keyboard (and so by a screen reader).
  if (read_only) edit->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
}

// After the user's edit of a multi-line edit: case, digits and the limit, as one undo
// step with the edit. True when the limit cut the edit short.
bool apply_rules(Window* w, EditData* data, QPlainTextEdit* edit) {
  // The span is taken and cleared at once, so a pending span is never applied twice.
  const int start = data->change_start, end = data->change_end;
  data->change_start = data->change_end = -1;
  if (start < 0) return false;
  const DWORD style = w->style;
  QTextDocument* doc = edit->document();
  // characterCount includes the final block separator, so `last` is the highest valid cursor
  // position.
  const int last = doc->characterCount() - 1;
  QTextCursor cursor(doc);
  // Joining the user's edit block makes undo remove the edit and these corrections together.
  cursor.joinPreviousEditBlock();
  cursor.setPosition(std::clamp(start, 0, last));
  cursor.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
  int inserted_end = cursor.selectionEnd();
  const QString added = cursor.selectedText();
  QString wanted = cased(added, style);
  // Line breaks come back from selectedText as U+2029, which is not a digit, so ES_NUMBER also
  // strips pasted line breaks.
  if (style & ES_NUMBER) wanted.removeIf([](QChar c) { return !is_digit(c); });
  if (wanted != added) {
    cursor.insertText(wanted);
    inserted_end = cursor.position();
  }
  bool cut = false;
  // Read after the rewrite, so indices match the document as it now stands.
  const QString plain = plain_of(edit);
  int excess = program_length(plain) - data->limit;
  if (excess > 0) {
    // Removes characters backwards from the end of the insertion, never before the edit's start,
    // so older text is kept. Example: limit 10, 12 program characters after typing "abc" at the
    // end: excess 2, so "bc" goes. A '\n' pays 2.
    int from = inserted_end;
    const int lowest = std::clamp(start, 0, inserted_end);
    while (excess > 0 && from > lowest) {
      --from;
      excess -= plain[from] == QLatin1Char('\n') ? 2 : 1;
    }
    cursor.setPosition(from);
    cursor.setPosition(inserted_end, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
    cut = true;
  }
  cursor.endEditBlock();
  return cut;
}

void text_changed(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  auto* data = control_data<EditData>(hwnd);
  // Ignores the textChanged raised by apply_rules' own edits.
  if (!w || !data || data->fixing) return;
  // Only user edits of a multi-line edit get the rules here; the line edit has its validator and
  // maxLength instead.
  if (!programmatic_change()) {
    if (QPlainTextEdit* multi = multi_of(w)) {
      data->fixing = true;
      const bool cut = apply_rules(w, data, multi);
      data->fixing = false;
      // Sent after `fixing` is cleared, so a parent that reacts by changing the text is handled
      // normally.
      if (cut) notify_user_change(hwnd, EN_MAXTEXT);
    }
  }
  // Clears any span left by a programmatic change or a line edit.
  data->change_start = data->change_end = -1;
  const std::wstring before = w->text;
  w->text = text_of(w);
  // An edit the rules took back entirely changed nothing.
  if (w->text == before) return;
  // EN_UPDATE always goes before EN_CHANGE.
  notify_user_change(hwnd, EN_UPDATE);
  notify_user_change(hwnd, EN_CHANGE);
}

QWidget* make_line_edit(Window* window, QWidget* parent) {
  const DWORD style = window->style;
  const HWND hwnd = window->handle;
  auto* edit = new QLineEdit(parent);
  edit->setMaxLength(kDefaultLimit);
  // A validator is installed only when one of these styles needs it.
  if (style & (ES_NUMBER | ES_UPPERCASE | ES_LOWERCASE)) edit->setValidator(new EditValidator(style, edit));
  if (style & ES_PASSWORD) edit->setEchoMode(QLineEdit::Password);
  edit->setReadOnly(style & ES_READONLY);
  Qt::Alignment align = Qt::AlignLeft;
  if (style & ES_CENTER) align = Qt::AlignHCenter;
  else if (style & ES_RIGHT) align = Qt::AlignRight;
  edit->setAlignment(align | Qt::AlignVCenter);
  // Set before the signal is connected, so the initial text raises no notification.
  edit->setText(to_qstring(window->text));
  // The lambda holds only the handle and looks up the control data at each call. The edit as
  // context object ends the connection with the widget.
  QObject::connect(edit, &QLineEdit::textChanged, edit, [hwnd] { text_changed(hwnd); });
  return edit;
}

QWidget* make_multi_edit(Window* window, QWidget* parent) {
  const DWORD style = window->style;
  const HWND hwnd = window->handle;
  auto* edit = new QPlainTextEdit(parent);
  edit->setFocusPolicy(Qt::StrongFocus);
  // Tab goes into the text. Whether a dialog takes Tab instead is decided by dialog_code.
  edit->setTabChangesFocus(false);
  // Horizontal scrolling styles turn wrapping off, so long lines scroll instead of wrapping.
  edit->setLineWrapMode((style & (ES_AUTOHSCROLL | WS_HSCROLL)) ? QPlainTextEdit::NoWrap
                                                                 : QPlainTextEdit::WidgetWidth);
  edit->setVerticalScrollBarPolicy((style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  edit->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
  QTextOption option = edit->document()->defaultTextOption();
  if (style & ES_CENTER) option.setAlignment(Qt::AlignHCenter);
  else if (style & ES_RIGHT) option.setAlignment(Qt::AlignRight);
  edit->document()->setDefaultTextOption(option);
  // The initial text gets the forced case here, before the signals are connected.
  edit->setPlainText(cased(from_program(window->text, true), style));
  set_read_only(edit, style & ES_READONLY);
  // Accumulates the union of every inserted range before textChanged fires. Example: (pos 5, added
  // 3) gives [5,8]; a later (pos 2, added 1) widens it to [2,8].
  QObject::connect(edit->document(), &QTextDocument::contentsChange, edit, [hwnd](int pos, int, int added) {
    auto* data = control_data<EditData>(hwnd);
    if (!data || data->fixing || programmatic_change()) return;
    data->change_start = data->change_start < 0 ? pos : std::min(data->change_start, pos);
    data->change_end = std::max(data->change_end, pos + added);
  });
  QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [hwnd] { text_changed(hwnd); });
  return edit;
}

QWidget* make_edit(Window* window, QWidget* parent) {
  auto data = std::make_unique<EditData>();
  // Style is read once here, and the control data is stored before the widget exists.
  data->multiline = window->style & ES_MULTILINE;
  const bool multiline = data->multiline;
  window->control = std::move(data);
  return multiline ? make_multi_edit(window, parent) : make_line_edit(window, parent);
}

// Selection in the program's positions.
void get_selection(Window* w, int* start, int* end) {
  *start = *end = 0;
  // A single-line edit holds no line breaks, so Qt positions already equal program positions.
  if (QLineEdit* line = line_of(w)) {
    if (line->hasSelectedText()) {
      *start = line->selectionStart();
      *end = *start + static_cast<int>(line->selectedText().size());
    } else {
      *start = *end = line->cursorPosition();
    }
  } else if (QPlainTextEdit* multi = multi_of(w)) {
    const QTextCursor c = multi->textCursor();
    const QString plain = plain_of(multi);
    *start = program_position(plain, c.selectionStart());
    *end = program_position(plain, c.selectionEnd());
  }
}

// EM_SETSEL: -1 as start takes the selection away; -1 (or past the end) as end means
// the end. The caret goes to `end`.
void set_selection(Window* w, int start, int end) {
  // Held for the whole call, so the handlers that test programmatic_change() treat the cursor
  // moves as the program's.
  ProgrammaticChange change;
  if (QLineEdit* line = line_of(w)) {
    const int length = static_cast<int>(line->text().size());
    if (start == -1) {
      line->deselect();
      return;
    }
    // Out-of-range values clamp to the length; start may exceed end, which gives a backward
    // selection.
    if (end < 0 || end > length) end = length;
    if (start < 0 || start > length) start = length;
    line->setSelection(start, end - start);
  } else if (QPlainTextEdit* multi = multi_of(w)) {
    const QString plain = plain_of(multi);
    QTextCursor c = multi->textCursor();
    if (start == -1) {
      c.clearSelection();
      multi->setTextCursor(c);
      return;
    }
    // Clamping uses the program length, and qt_position then maps to document positions.
    const int length = program_length(plain);
    if (end < 0 || end > length) end = length;
    if (start < 0 || start > length) start = length;
    // The anchor is at start and the cursor at end, so the caret lands on `end` even when end <
    // start.
    c.setPosition(qt_position(plain, start));
    c.setPosition(qt_position(plain, end), QTextCursor::KeepAnchor);
    multi->setTextCursor(c);
  }
}

// The program changed the text (WM_SETTEXT, EM_REPLACESEL): Windows tells the parent.
void notify_program_change(HWND hwnd) {
  // Nothing is sent while a programmatic change is already running.
  if (programmatic_change()) return;
  notify_parent_command(hwnd, EN_UPDATE);
  // The parent's EN_UPDATE handler may destroy the control, so EN_CHANGE goes only to a window
  // that still exists.
  if (IsWindow(hwnd)) notify_parent_command(hwnd, EN_CHANGE);
}

void set_text(Window* w, const std::wstring& text) {
  ProgrammaticChange change;
  if (QLineEdit* line = line_of(w)) {
    line->setText(to_qstring(text));
  } else if (QPlainTextEdit* multi = multi_of(w)) {
    // Multi-line text has its "\r\n" pairs turned into breaks and its case forced; the line edit
    // takes the string as given.
    multi->setPlainText(cased(from_program(text, true), w->style));
  }
}

void replace_selection(Window* w, const std::wstring& text) {
  ProgrammaticChange change;
  if (QLineEdit* line = line_of(w)) {
    line->insert(to_qstring(text));
  } else if (QPlainTextEdit* multi = multi_of(w)) {
    QTextCursor c = multi->textCursor();
    c.insertText(cased(from_program(text, true), w->style));
    multi->setTextCursor(c);
  }
  // Refreshes the cache so WM_GETTEXT-style readers see the inserted text.
  w->text = text_of(w);
}

void set_limit(Window* w, EditData* data, WPARAM wparam) {
  // 0 or anything above INT_MAX - 1 becomes INT_MAX - 1; for example wparam 0 gives INT_MAX - 1.
  const int limit = wparam == 0 || wparam > static_cast<WPARAM>(INT_MAX - 1) ? INT_MAX - 1 : static_cast<int>(wparam);
  data->limit = limit;
  ProgrammaticChange change;
  // Only the line edit has a Qt-side limit; the multi-line limit is enforced by apply_rules and
  // at_limit.
  if (QLineEdit* line = line_of(w)) line->setMaxLength(limit);
}

LRESULT dialog_code(Window* w, EditData* data, const MSG* msg) {
  LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
  if (!data->multiline) return code;
  // A multi-line edit asks for every key unless the checks below hand some back.
  code |= DLGC_WANTALLKEYS;
  // In a dialog, Tab, Escape and Enter (unless ES_WANTRETURN) stay the dialog's keys.
  if (msg && msg->message == WM_KEYDOWN && GetKeyState(VK_CONTROL) >= 0) {
    const WPARAM vk = msg->wParam;
    if (vk == VK_TAB || vk == VK_ESCAPE || (vk == VK_RETURN && !(w->style & ES_WANTRETURN)))
      code &= ~static_cast<LRESULT>(DLGC_WANTALLKEYS);
  }
  return code;
}

// A typed character that would go past the limit is refused; the parent hears EN_MAXTEXT.
bool at_limit(Window* w, EditData* data, WPARAM ch) {
  // Enter and other control keys act on their key-down; a line break past the limit is
  // cut by the multi-line rules instead.
  if (ch < 0x20 || ch == 0x7f) return false;
  if (QLineEdit* line = line_of(w)) {
    if (line->isReadOnly()) return false;
    // Typing replaces the selection, so the text minus the selection must leave room for one more
    // character.
    return line->text().size() - line->selectedText().size() >= line->maxLength();
  }
  if (QPlainTextEdit* multi = multi_of(w)) {
    if (multi->isReadOnly()) return false;
    const QTextCursor c = multi->textCursor();
    const QString plain = plain_of(multi);
    // The selection is measured in program units, and +1 counts the new character. Example: limit
    // 10 with 10 program characters is refused (11 > 10); with one character selected it is
    // allowed (10).
    const int selected = program_position(plain, c.selectionEnd()) - program_position(plain, c.selectionStart());
    return program_length(plain) - selected + 1 > data->limit;
  }
  return false;
}

LRESULT CALLBACK edit_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* data = control_data<EditData>(hwnd);
  if (!w || !data) return DefWindowProcW(hwnd, msg, wparam, lparam);
  switch (msg) {
    case WM_GETDLGCODE:
      return dialog_code(w, data, reinterpret_cast<const MSG*>(lparam));
    case WM_SETTEXT: {
      // A null lparam sets empty text.
      set_text(w, lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"");
      DefWindowProcW(hwnd, msg, wparam, lparam);
      // Read back from the widget after the default handling, so the cache holds the cased, "\r\n"
      // form the widget shows.
      w->text = text_of(w);
      // As on Windows: a multi-line edit does not report text set this way.
      if (!data->multiline) notify_program_change(hwnd);
      return TRUE;
    }
    case WM_GETTEXT:
      return copy_to_buffer(text_of(w), reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      // Measured in program units, so each line break counts two.
      return static_cast<LRESULT>(text_of(w).size());
    case EM_GETSEL: {
      int start = 0, end = 0;
      get_selection(w, &start, &end);
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(start);
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(end);
      // Returns -1 when either end does not fit in 16 bits; the pointers still receive the full
      // values.
      return (start > 0xFFFF || end > 0xFFFF) ? -1 : MAKELRESULT(start, end);
    }
    case EM_SETSEL:
      // wparam passes through intptr_t so that -1 keeps its sign.
      set_selection(w, static_cast<int>(static_cast<intptr_t>(wparam)), static_cast<int>(lparam));
      return 0;
    case EM_REPLACESEL:
      replace_selection(w, lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"");
      notify_program_change(hwnd);
      return 0;
    case EM_LIMITTEXT:
      set_limit(w, data, wparam);
      return 0;
    case EM_GETLIMITTEXT:
      return data->limit;
    case EM_SETREADONLY: {
      const bool read_only = wparam != 0;
      // Keeps the style bit in step with the widget's state.
      if (read_only) w->style |= ES_READONLY;
      else w->style &= ~static_cast<DWORD>(ES_READONLY);
      if (QLineEdit* line = line_of(w)) line->setReadOnly(read_only);
      if (QPlainTextEdit* multi = multi_of(w)) set_read_only(multi, read_only);
      return TRUE;
    }
    case EM_GETLINECOUNT:
      // blockCount counts paragraphs, not wrapped display lines.
      if (QPlainTextEdit* multi = multi_of(w)) return multi->document()->blockCount();
      return 1;
    case EM_SCROLLCARET:
      if (QPlainTextEdit* multi = multi_of(w)) multi->ensureCursorVisible();
      return TRUE;
    case WM_VSCROLL:
      // Moves the view only; the caret stays where it is.
      if (QPlainTextEdit* multi = multi_of(w)) {
        QScrollBar* bar = multi->verticalScrollBar();
        // Thumb positions and any other codes are ignored.
        switch (LOWORD(wparam)) {
          case SB_TOP: bar->setValue(bar->minimum()); break;
          case SB_BOTTOM: bar->setValue(bar->maximum()); break;
          case SB_LINEUP: bar->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
          case SB_LINEDOWN: bar->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
          case SB_PAGEUP: bar->triggerAction(QAbstractSlider::SliderPageStepSub); break;
          case SB_PAGEDOWN: bar->triggerAction(QAbstractSlider::SliderPageStepAdd); break;
          default: break;
        }
      }
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // The parent hears of the focus change before the default handling runs.
      notify_parent_command(hwnd, msg == WM_SETFOCUS ? EN_SETFOCUS : EN_KILLFOCUS);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_CHAR:
      // A refused character is swallowed and not passed on to the widget.
      if (at_limit(w, data, wparam)) {
        notify_parent_command(hwnd, EN_MAXTEXT);
        return 0;
      }
      return default_input(hwnd, msg, wparam, lparam);
    default:
      if (is_input_message(msg)) return default_input(hwnd, msg, wparam, lparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

// Ties the EDIT class name to this procedure and to make_edit as the widget factory.
void register_edit_class() { register_builtin_class(L"EDIT", edit_proc, make_edit); }

}  // namespace win32
