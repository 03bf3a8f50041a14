// COMBOBOX: a drop-down list (CBS_DROPDOWNLIST) or an editable box with a list
// (CBS_DROPDOWN, CBS_SIMPLE), on QComboBox. Items carry the program's LPARAM.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QEvent>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPointer>

#include <climits>

namespace win32 {
namespace {

struct ComboData : StandardControlData {
  bool editable = false;
  bool dropped = false;
};

// Tells the parent when the list opens (first, so that the program can fill it) and
// when it closes, however it closes.
class ComboWidget : public QComboBox {
 public:
  ComboWidget(HWND hwnd, QWidget* parent) : QComboBox(parent), hwnd_(hwnd) {}

  void showPopup() override {
    auto* data = control_data<ComboData>(hwnd_);
    if (!data || data->dropped) return;
    notify_parent_command(hwnd_, CBN_DROPDOWN);
    data = control_data<ComboData>(hwnd_);
    if (!data) return;
    data->dropped = true;
    QComboBox::showPopup();
    QWidget* popup = view()->window();
    if (popup != this && popup != watched_) {
      popup->installEventFilter(this);
      watched_ = popup;
    }
    if (!popup->isVisible()) closed();
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (object != watched_) return QComboBox::eventFilter(object, event);
    if (event->type() == QEvent::Hide) closed();
    return false;
  }

 private:
  void closed() {
    auto* data = control_data<ComboData>(hwnd_);
    if (!data || !data->dropped) return;
    data->dropped = false;
    notify_parent_command(hwnd_, CBN_CLOSEUP);
  }

  HWND hwnd_;
  QPointer<QWidget> watched_;
};

// Qt names a combo box by its value on Linux and leaves the label to the "labelled by"
// relation, so a reader hears the value twice, and for an editable box the name flips
// with the focus between box and edit. Ours are named by their label; the value stays
// the value. A closed drop-down list shows its value as read-only text: without a
// selection interface on the bus, that text is where a reader finds it.
class ComboAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  explicit ComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface && !combo()->isEditable()) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }

  // The text interface: the current item's text, one run without attributes.
  QString text(int start, int end) const override { return value().mid(start, end - start); }
  int characterCount() const override { return static_cast<int>(value().size()); }
  int cursorPosition() const override { return 0; }
  void setCursorPosition(int) override {}
  int selectionCount() const override { return 0; }
  void selection(int, int* start, int* end) const override { *start = *end = 0; }
  void addSelection(int, int) override {}
  void removeSelection(int) override {}
  void setSelection(int, int, int) override {}
  QRect characterRect(int) const override { return rect(); }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value) return value();
    if (kind == QAccessible::Name) return QAccessibleWidget::text(QAccessible::Name);  // the label
    return QAccessibleWidget::text(kind);
  }
  int childCount() const override { return combo()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(combo()->view());
    if (index == 1 && combo()->isEditable()) return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    if (child->object() == combo()->view()) return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit()) return 1;
    return -1;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.expandable = true;
    s.expanded = combo()->view()->isVisible();
    s.editable = combo()->isEditable();
    return s;
  }
  QStringList actionNames() const override {
    return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (name == showMenuAction() || name == pressAction()) {
      if (combo()->view()->isVisible()) combo()->hidePopup();
      else combo()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(name);
  }

 private:
  QComboBox* combo() const { return static_cast<QComboBox*>(object()); }
  QString value() const { return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText(); }
};

QAccessibleInterface* combo_accessible(const QString&, QObject* object) {
  auto* combo = dynamic_cast<ComboWidget*>(object);
  return combo ? new ComboAccessible(combo) : nullptr;
}

QComboBox* combo_of(Window* w) { return qobject_cast<QComboBox*>(w->widget.data()); }

std::wstring text_of(QComboBox* combo) {
  return from_qstring(combo->isEditable() ? combo->lineEdit()->text() : combo->currentText());
}

void sync_text(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  if (QComboBox* combo = w ? combo_of(w) : nullptr) w->text = text_of(combo);
}

// The closed box's item is the selected one of its list, which is where a screen reader
// looks for the value of a box named by its label. Only selected: moving the list's
// current item would tell the screen reader the closed list has the focus.
void select_current_in_list(QComboBox* combo) {
  QAbstractItemView* view = combo->view();
  QItemSelectionModel* selection = view ? view->selectionModel() : nullptr;
  if (!selection) return;
  const QModelIndex index = combo->model()->index(combo->currentIndex(), combo->modelColumn(), combo->rootModelIndex());
  if (!index.isValid()) {
    selection->clearSelection();
    return;
  }
  if (selection->isSelected(index) && selection->selectedIndexes().size() == 1) return;
  selection->select(index, QItemSelectionModel::ClearAndSelect);
}

// A reader follows a closed box's value through its list: the item now chosen is
// told as the one the keyboard is on, as a list's would be.
void tell_new_value(QComboBox* combo) {
  if (!combo->hasFocus() || combo->isEditable() || combo->view()->isVisible() || combo->currentIndex() < 0) return;
  QAccessibleEvent event(combo->view(), QAccessible::Focus);
  event.setChild(combo->currentIndex());
  QAccessible::updateAccessibility(&event);
}

QWidget* make_combo(Window* window, QWidget* parent) {
  auto data = std::make_unique<ComboData>();
  const DWORD kind = window->style & 3;
  data->editable = kind != CBS_DROPDOWNLIST;
  const bool editable = data->editable;
  window->control = std::move(data);
  const HWND hwnd = window->handle;
  auto* combo = new ComboWidget(hwnd, parent);
  // Without it Qt selects the first item added to an empty box; Windows selects nothing.
  combo->setPlaceholderText(QStringLiteral(" "));
  if (editable) {
    combo->setEditable(true);
    combo->setInsertPolicy(QComboBox::NoInsert);
    // Qt would complete typed text from the items; a Windows combo leaves it as typed.
    combo->setCompleter(nullptr);
    combo->lineEdit()->setText(to_qstring(window->text));
    QLineEdit* edit = combo->lineEdit();
    QObject::connect(edit, &QLineEdit::textEdited, combo, [hwnd] {
      notify_user_change(hwnd, CBN_EDITUPDATE);
      notify_user_change(hwnd, CBN_EDITCHANGE);
    });
    QObject::connect(edit, &QLineEdit::textChanged, combo, [hwnd] { sync_text(hwnd); });
  }
  // The template's height includes the open list; the closed box keeps its own.
  combo->setMaximumHeight(combo->sizeHint().height());
  QObject::connect(combo, &QComboBox::currentIndexChanged, combo, [hwnd, combo] {
    select_current_in_list(combo);
    tell_new_value(combo);
    sync_text(hwnd);
    notify_user_change(hwnd, CBN_SELCHANGE);
  });
  return combo;
}

int insert_item(QComboBox* combo, int index, const QString& text) {
  ProgrammaticChange change;
  combo->insertItem(index, text);
  return index;
}

int add_item(Window* w, QComboBox* combo, const QString& text) {
  int index = combo->count();
  if (w->style & CBS_SORT) index = sorted_position(combo->count(), [combo](int i) { return combo->itemText(i); }, text);
  return insert_item(combo, index, text);
}

// CB_SETCURSEL: an index outside the list takes the selection (and the edit's text) away.
LRESULT set_current(QComboBox* combo, int index) {
  ProgrammaticChange change;
  if (index < 0 || index >= combo->count()) {
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->lineEdit()->clear();
    return CB_ERR;
  }
  combo->setCurrentIndex(index);
  return index;
}

LRESULT delete_item(QComboBox* combo, int index) {
  if (index < 0 || index >= combo->count()) return CB_ERR;
  ProgrammaticChange change;
  if (index == combo->currentIndex()) {
    // Windows leaves nothing selected (and the edit's text as it was); Qt would pick a neighbour.
    const QString kept = combo->isEditable() ? combo->lineEdit()->text() : QString();
    combo->setCurrentIndex(-1);
    if (combo->isEditable()) combo->lineEdit()->setText(kept);
  }
  combo->removeItem(index);
  return combo->count();
}

QString item_text(QComboBox* combo, int i) { return combo->itemText(i); }

int find(QComboBox* combo, WPARAM start, LPARAM text, bool exact) {
  if (!text) return CB_ERR;
  const int found = find_item_text(combo->count(), [combo](int i) { return item_text(combo, i); },
                                   static_cast<int>(static_cast<intptr_t>(start)),
                                   to_qstring(reinterpret_cast<LPCWSTR>(text)), exact);
  return found < 0 ? CB_ERR : found;
}

LRESULT CALLBACK combo_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* data = control_data<ComboData>(hwnd);
  QComboBox* combo = w ? combo_of(w) : nullptr;
  if (!w || !data || !combo) return DefWindowProcW(hwnd, msg, wparam, lparam);
  const int count = combo->count();
  const int index = static_cast<int>(static_cast<intptr_t>(wparam));
  const bool valid = index >= 0 && index < count;
  switch (msg) {
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTARROWS | DLGC_WANTCHARS;
      // While the list is open, Enter and Escape close it rather than the dialog.
      const auto* m = reinterpret_cast<const MSG*>(lparam);
      if (data->dropped && (!m || (m->message == WM_KEYDOWN && (m->wParam == VK_RETURN || m->wParam == VK_ESCAPE))))
        code |= DLGC_WANTALLKEYS;
      return code;
    }
    case WM_SETTEXT: {
      const QString text = to_qstring(lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"");
      LRESULT result = TRUE;
      {
        ProgrammaticChange change;
        if (combo->isEditable()) {
          combo->lineEdit()->setText(text);
        } else {
          const int found = combo->findText(text, Qt::MatchFixedString);
          if (found >= 0) combo->setCurrentIndex(found);
          else result = CB_ERR;
        }
      }
      sync_text(hwnd);
      return result;
    }
    case WM_GETTEXT:
      return copy_to_buffer(text_of(combo), reinterpret_cast<LPWSTR>(lparam), static_cast<int>(wparam));
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(text_of(combo).size());
    case CB_ADDSTRING:
      if (!lparam) return CB_ERR;
      return add_item(w, combo, to_qstring(reinterpret_cast<LPCWSTR>(lparam)));
    case CB_INSERTSTRING:
      if (!lparam || index < -1 || index > count) return CB_ERR;
      return insert_item(combo, index == -1 ? count : index, to_qstring(reinterpret_cast<LPCWSTR>(lparam)));
    case CB_DELETESTRING:
      return delete_item(combo, index);
    case CB_RESETCONTENT: {
      ProgrammaticChange change;
      combo->clear();
      if (combo->isEditable()) combo->lineEdit()->clear();
      return CB_OKAY;
    }
    case CB_GETCOUNT:
      return count;
    case CB_GETCURSEL:
      return combo->currentIndex() >= 0 ? combo->currentIndex() : CB_ERR;
    case CB_SETCURSEL:
      return set_current(combo, index);
    case CB_GETLBTEXT: {
      if (!valid || !lparam) return CB_ERR;
      const std::wstring text = from_qstring(item_text(combo, index));
      return copy_to_buffer(text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(text.size()) + 1);
    }
    case CB_GETLBTEXTLEN:
      return valid ? static_cast<LRESULT>(from_qstring(item_text(combo, index)).size()) : CB_ERR;
    case CB_FINDSTRING:
      return find(combo, wparam, lparam, false);
    case CB_FINDSTRINGEXACT:
      return find(combo, wparam, lparam, true);
    case CB_SELECTSTRING: {
      const int found = find(combo, wparam, lparam, false);
      return found == CB_ERR ? CB_ERR : set_current(combo, found);
    }
    case CB_GETITEMDATA:
      return valid ? static_cast<LRESULT>(combo->itemData(index, Qt::UserRole).toLongLong()) : CB_ERR;
    case CB_SETITEMDATA:
      if (!valid) return CB_ERR;
      combo->setItemData(index, QVariant::fromValue<qlonglong>(lparam), Qt::UserRole);
      return TRUE;
    case CB_SHOWDROPDOWN:
      if (wparam) combo->showPopup();
      else if (data->dropped) combo->hidePopup();
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return data->dropped ? TRUE : FALSE;
    case CB_LIMITTEXT:
      if (!combo->isEditable()) return FALSE;
      combo->lineEdit()->setMaxLength(wparam == 0 || wparam > static_cast<WPARAM>(INT_MAX) ? INT_MAX
                                                                                          : static_cast<int>(wparam));
      return TRUE;
    case CB_GETEDITSEL: {
      if (!combo->isEditable()) return CB_ERR;
      QLineEdit* edit = combo->lineEdit();
      int start = edit->cursorPosition(), end = start;
      if (edit->hasSelectedText()) {
        start = edit->selectionStart();
        end = start + static_cast<int>(edit->selectedText().size());
      }
      if (wparam) *reinterpret_cast<DWORD*>(wparam) = static_cast<DWORD>(start);
      if (lparam) *reinterpret_cast<DWORD*>(lparam) = static_cast<DWORD>(end);
      return MAKELRESULT(start, end);
    }
    case CB_SETEDITSEL: {
      if (!combo->isEditable()) return CB_ERR;
      QLineEdit* edit = combo->lineEdit();
      int start = static_cast<SHORT>(LOWORD(lparam)), end = static_cast<SHORT>(HIWORD(lparam));
      const int length = static_cast<int>(edit->text().size());
      if (start == -1) {
        edit->deselect();
        return TRUE;
      }
      if (end < 0 || end > length) end = length;
      if (start < 0 || start > length) start = length;
      edit->setSelection(start, end - start);
      return TRUE;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      notify_parent_command(hwnd, msg == WM_SETFOCUS ? CBN_SETFOCUS : CBN_KILLFOCUS);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    default:
      if (is_input_message(msg)) return default_input(hwnd, msg, wparam, lparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

void register_combobox_class() {
  static bool factory_installed = false;
  if (!factory_installed) {
    QAccessible::installFactory(combo_accessible);
    install_combo_list_accessible();
    factory_installed = true;
  }
  register_builtin_class(L"COMBOBOX", combo_proc, make_combo);
}

}  // namespace win32
