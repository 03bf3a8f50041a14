// The date and time picker as the accessibility layer gives it to a screen reader: a
// spin box whose text is its edit's, as Qt's own, but one that says it is editable (the
// user types its digits). Qt's (6.4 to 6.8) does not, and a reader that keeps the text
// of what cannot change under it (Orca 48, for two seconds) reads the date from before
// each Up and Down. On a Qt this was not checked on, Qt's own interface stays.
#include "platform/win32/win32_internal.h"

#include <QAbstractSpinBox>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QDateTimeEdit>
#include <QLineEdit>

#include <memory>

namespace win32 {
namespace {

// The edit Qt's spin box shows its text in, its only one.
QLineEdit* edit_of(QDateTimeEdit* picker) { return picker->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly); }

class DateTimeAccessible : public QAccessibleWidget,
                           public QAccessibleValueInterface,
                           public QAccessibleTextInterface,
                           public QAccessibleEditableTextInterface {
 public:
  explicit DateTimeAccessible(QDateTimeEdit* picker)
      : QAccessibleWidget(picker, QAccessible::SpinBox), edit_(new_line_edit_text(edit_of(picker))) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    if (type == QAccessible::TextInterface && text_of()) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface && editable_of())
      return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return picker()->text();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.editable = !picker()->isReadOnly();
    s.readOnly = picker()->isReadOnly();
    return s;
  }

  // Value: what the picker gives as its "value" (Qt's spin box reads the same property).
  QVariant currentValue() const override { return picker()->property("value"); }
  void setCurrentValue(const QVariant&) override {}  // a date is set through its text
  QVariant maximumValue() const override { return picker()->property("maximum"); }
  QVariant minimumValue() const override { return picker()->property("minimum"); }
  QVariant minimumStepSize() const override { return picker()->property("stepSize"); }

  // Text: the edit's.
  void selection(int index, int* start, int* end) const override { text_of()->selection(index, start, end); }
  int selectionCount() const override { return text_of()->selectionCount(); }
  void addSelection(int start, int end) override { text_of()->addSelection(start, end); }
  void removeSelection(int index) override { text_of()->removeSelection(index); }
  void setSelection(int index, int start, int end) override { text_of()->setSelection(index, start, end); }
  int cursorPosition() const override { return text_of()->cursorPosition(); }
  void setCursorPosition(int position) override { text_of()->setCursorPosition(position); }
  QString text(int start, int end) const override { return text_of()->text(start, end); }
  int characterCount() const override { return text_of()->characterCount(); }
  QRect characterRect(int offset) const override { return text_of()->characterRect(offset); }
  int offsetAtPoint(const QPoint& point) const override { return text_of()->offsetAtPoint(point); }
  void scrollToSubstring(int start, int end) override { text_of()->scrollToSubstring(start, end); }
  QString attributes(int offset, int* start, int* end) const override {
    return text_of()->attributes(offset, start, end);
  }

  // Editable text: the edit's.
  void deleteText(int start, int end) override { editable_of()->deleteText(start, end); }
  void insertText(int offset, const QString& text) override { editable_of()->insertText(offset, text); }
  void replaceText(int start, int end, const QString& text) override { editable_of()->replaceText(start, end, text); }

 private:
  QDateTimeEdit* picker() const { return static_cast<QDateTimeEdit*>(object()); }
  QAccessibleTextInterface* text_of() const { return edit_ ? edit_->textInterface() : nullptr; }
  QAccessibleEditableTextInterface* editable_of() const { return edit_ ? edit_->editableTextInterface() : nullptr; }

  std::unique_ptr<QAccessibleInterface, LineEditTextDeleter> edit_;
};

QAccessibleInterface* date_time_accessible(const QString&, QObject* object) {
  auto* picker = qobject_cast<QDateTimeEdit*>(object);
  if (!picker || !window_from_widget(picker) || !edit_of(picker)) return nullptr;
  static const bool checked = running_qt_between(4, 8);
  if (!checked) {
    note_qt_fallback("date pickers said editable", "not checked on this Qt release", false);
    return nullptr;
  }
  return new DateTimeAccessible(picker);
}

}  // namespace

void install_date_time_accessible() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(date_time_accessible);
}

}  // namespace win32
