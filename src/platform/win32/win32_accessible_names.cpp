// Names and mnemonic keys as the accessibility layer gives them to a screen reader.
#include "platform/win32/win32_internal.h"

#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>

namespace win32 {

void name_control(QWidget* widget, const QString& name) {
  if (!widget) return;
  // Qt announces every setAccessibleName, also of the same name.
  if (widget->accessibleName() != name) widget->setAccessibleName(name);
  // The edit of an editable combo box is read as the box when it has the focus.
  if (auto* combo = qobject_cast<QComboBox*>(widget))
    if (QLineEdit* edit = combo->lineEdit(); edit && edit->accessibleName() != name) edit->setAccessibleName(name);
}

}  // namespace win32

BOOL SetWindowAccessibleNameW(HWND hwnd, LPCWSTR name) {
  win32::Window* w = win32::window_from_handle(hwnd);
  if (!w || !w->widget) return FALSE;
  win32::name_control(w->widget, win32::to_qstring(name ? name : L""));
  return TRUE;
}

namespace win32 {

QString mnemonic_key_text(const std::wstring& text) {
  const wchar_t key = mnemonic_of(text);
  if (!key) return {};
  const QChar upper = QChar(static_cast<char16_t>(key)).toUpper();
  return QKeySequence(QKeyCombination(Qt::AltModifier, static_cast<Qt::Key>(upper.unicode())))
      .toString(QKeySequence::NativeText);
}

}  // namespace win32
