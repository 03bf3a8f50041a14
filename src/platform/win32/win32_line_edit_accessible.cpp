// A one-line edit of the program's windows as the accessibility layer gives it to a
// screen reader. Qt's own (6.4 to 6.8, QAccessibleLineEdit::attributes) reports every
// attribute run as empty (start and end at the asked offset), and a reader that builds
// its text from those runs drops the last character; here the whole text is one run
// without attributes. For the edits of the program's windows and of the file dialogs the
// layer opens; any other keeps Qt's interface, and so does every edit on a Qt this was
// not checked on.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLineEdit>

#include <algorithm>

namespace win32 {
namespace {

class LineEditAccessible : public QAccessibleWidget,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit LineEditAccessible(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface && !edit()->isReadOnly())
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return shown();
    if (kind == QAccessible::Name) {
      const QString name = QAccessibleWidget::text(QAccessible::Name);
      return name.isEmpty() ? edit()->placeholderText() : name;
    }
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !edit()->isReadOnly();
    s.readOnly = edit()->isReadOnly();
    s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
    s.selectableText = true;
    return s;
  }

  // Text.
  QString text(int start, int end) const override {
    const QString all = shown();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = end < 0 ? static_cast<int>(all.size()) : std::clamp(end, start, static_cast<int>(all.size()));
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  int cursorPosition() const override { return edit()->cursorPosition(); }
  void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
  int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || !edit()->hasSelectedText()) return;
    *start = edit()->selectionStart();
    *end = edit()->selectionEnd();
  }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  void removeSelection(int index) override {
    if (index == 0) edit()->deselect();
  }
  void setSelection(int index, int start, int end) override {
    if (index != 0) return;
    edit()->setSelection(start, end - start);
  }
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }
  QRect characterRect(int offset) const override {
    // From the font: the edit keeps its layout to itself.
    const QString all = shown();
    if (offset < 0 || offset >= all.size()) return {};
    const QFontMetrics metrics(edit()->font());
    const QRect inner = edit()->contentsRect().marginsRemoved(edit()->textMargins());
    const int x = inner.x() + metrics.horizontalAdvance(all.left(offset));
    const QRect local(x, inner.y(), metrics.horizontalAdvance(all.at(offset)), inner.height());
    return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
  }
  void scrollToSubstring(int start, int) override { edit()->setCursorPosition(start); }

  // Editable text.
  void deleteText(int start, int end) override { replaceText(start, end, QString()); }
  void insertText(int offset, const QString& text) override { replaceText(offset, offset, text); }
  void replaceText(int start, int end, const QString& text) override {
    if (edit()->isReadOnly()) return;
    QString all = edit()->text();
    start = std::clamp(start, 0, static_cast<int>(all.size()));
    end = std::clamp(end, start, static_cast<int>(all.size()));
    edit()->setText(all.replace(start, end - start, text));
    edit()->setCursorPosition(start + static_cast<int>(text.size()));
  }

 private:
  QLineEdit* edit() const { return static_cast<QLineEdit*>(object()); }
  // What the edit shows: a password's bullets, never its text.
  QString shown() const { return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText(); }
};

QAccessibleInterface* line_edit_accessible(const QString&, QObject* object) {
  auto* edit = qobject_cast<QLineEdit*>(object);
  if (!edit || (!window_from_widget(edit) && !qobject_cast<QFileDialog*>(edit->window()))) return nullptr;
  static const bool checked = running_qt_between(4, 8);
  if (!checked) {
    note_qt_fallback("one-line edits read whole", "not checked on this Qt release", false);
    return nullptr;
  }
  return new LineEditAccessible(edit);
}

}  // namespace

void LineEditTextDeleter::operator()(QAccessibleInterface* text) const { delete static_cast<LineEditAccessible*>(text); }

std::unique_ptr<QAccessibleInterface, LineEditTextDeleter> new_line_edit_text(QLineEdit* edit) {
  return std::unique_ptr<QAccessibleInterface, LineEditTextDeleter>(edit ? new LineEditAccessible(edit) : nullptr);
}

void install_line_edit_accessible() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(line_edit_accessible);
}

}  // namespace win32
