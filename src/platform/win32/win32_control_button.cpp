// BUTTON: push buttons, check boxes, radio buttons and group boxes.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>

namespace win32 {
namespace {

// Holds the BS_ kind read by type_of, radio_group_of and set_style. Only BM_SETSTYLE changes it,
// and only between the two push kinds.
struct ButtonData : StandardControlData {
  DWORD type = BS_PUSHBUTTON;
};

DWORD button_type(DWORD style) { return style & BS_TYPEMASK; }
bool is_push(DWORD type) { return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON; }
bool is_check(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE;
}
bool is_radio(DWORD type) { return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON; }

// A window without ButtonData counts as a plain push button.
DWORD type_of(HWND hwnd) {
  auto* data = control_data<ButtonData>(hwnd);
  return data ? data->type : BS_PUSHBUTTON;
}

// The radio buttons of a button's group: from the WS_GROUP control at or before it to
// the next WS_GROUP control, in creation order.
std::vector<HWND> radio_group_of(HWND hwnd) {
  std::vector<HWND> group;
  Window* w = window_from_handle(hwnd);
  Window* parent = w ? window_from_handle(w->parent) : nullptr;
  if (!parent) return group;
  const auto& kids = parent->children;
  auto at = std::find(kids.begin(), kids.end(), hwnd);
  if (at == kids.end()) return group;
  size_t first = static_cast<size_t>(at - kids.begin());
  // Walks back to the nearest earlier sibling with WS_GROUP, or to the first child; the button
  // itself counts when it has the style.
  while (first > 0) {
    Window* c = window_from_handle(kids[first]);
    if (c && (c->style & WS_GROUP)) break;
    --first;
  }
  for (size_t i = first; i < kids.size(); ++i) {
    Window* c = window_from_handle(kids[i]);
    if (!c) continue;
    // Stops at the next WS_GROUP sibling and keeps only radio buttons. For example, [A group
    // radio, B radio, C edit, D group radio] for B gives [A, B].
    if (i > first && (c->style & WS_GROUP)) break;
    if (control_data<ButtonData>(kids[i]) && is_radio(type_of(kids[i]))) group.push_back(kids[i]);
  }
  return group;
}

// Check boxes and radio buttons change their state the Windows way: the automatic
// kinds by themselves, the others only when the program says so.
class CheckBox : public QCheckBox {
 public:
  CheckBox(HWND hwnd, QWidget* parent) : QCheckBox(parent), hwnd_(hwnd) {}

 protected:
  // Qt calls this on a click. Leaving BS_CHECKBOX and BS_3STATE unchanged means only BM_SETCHECK
  // moves them, while the click still sends BN_CLICKED.
  void nextCheckState() override {
    switch (type_of(hwnd_)) {
      case BS_AUTOCHECKBOX:
        setCheckState(checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
        break;
      case BS_AUTO3STATE:
        // unchecked, checked, indeterminate, unchecked ...
        setCheckState(checkState() == Qt::Unchecked ? Qt::Checked
                      : checkState() == Qt::Checked ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
        break;
      default:
        break;
    }
  }

 private:
  HWND hwnd_;
};

class RadioButton : public QRadioButton {
 public:
  RadioButton(HWND hwnd, QWidget* parent) : QRadioButton(parent), hwnd_(hwnd) {}

 protected:
  void nextCheckState() override {
    // make_button turns Qt's auto-exclusion off, so this is the only place a click clears the
    // group, and only for BS_AUTORADIOBUTTON.
    if (type_of(hwnd_) != BS_AUTORADIOBUTTON) return;
    for (HWND other : radio_group_of(hwnd_)) {
      Window* w = window_from_handle(other);
      auto* button = w ? qobject_cast<QAbstractButton*>(w->widget.data()) : nullptr;
      if (button && other != hwnd_) button->setChecked(false);
    }
    setChecked(true);
  }

 private:
  HWND hwnd_;
};

// A class of its own, so button_accessible can tell the layer's push buttons from other
// QPushButtons.
class PushButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
};

// Qt takes a button's key binding from its shortcut, which ours leave empty (the dialog
// manager handles mnemonics), so a reader would never hear Alt+A for "&Add...".
class ButtonAccessible : public QAccessibleWidget {
 public:
  // The role is fixed at construction from the widget's class.
  explicit ButtonAccessible(QAbstractButton* button) : QAccessibleWidget(button, role_of(button)) {}

  QString text(QAccessible::Text kind) const override {
    switch (kind) {
      case QAccessible::Name: {
        const QString name = button()->accessibleName();
        // Without an accessible name, the text is read with its mnemonic marker removed.
        return name.isEmpty() ? strip_mnemonic(button()->text()) : name;
      }
      case QAccessible::Accelerator:
        // The key comes from the '&' in the text, because set_button_text always clears the
        // shortcut.
        return mnemonic_key_text(from_qstring(button()->text()));
      default:
        return QAccessibleWidget::text(kind);
    }
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.pressed = button()->isDown();
    if (auto* push = qobject_cast<QPushButton*>(button())) s.defaultButton = push->isDefault();
    // Applies to check boxes and radio buttons. A partly checked box reports mixed and not
    // checked.
    if (role() != QAccessible::PushButton) {
      s.checkable = true;
      auto* box = qobject_cast<QCheckBox*>(button());
      s.checkStateMixed = box && box->checkState() == Qt::PartiallyChecked;
      s.checked = button()->isChecked() && !s.checkStateMixed;
    }
    return s;
  }
  QStringList actionNames() const override {
    QStringList names;
    // Offers press for push buttons and toggle for the others, only while enabled, followed by the
    // base class's actions.
    if (button()->isEnabled()) names << (role() == QAccessible::PushButton ? pressAction() : toggleAction());
    return names + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& name) override {
    if (!button()->isEnabled()) return;
    // Both actions go through click(), so they act like a user click and send BN_CLICKED.
    if (name == pressAction() || name == toggleAction()) button()->click();
    else QAccessibleWidget::doAction(name);
  }
  QStringList keyBindingsForAction(const QString& name) const override {
    if (name != pressAction() && name != toggleAction()) return QAccessibleWidget::keyBindingsForAction(name);
    const QString key = mnemonic_key_text(from_qstring(button()->text()));
    return key.isEmpty() ? QStringList() : QStringList{key};
  }

 private:
  static QAccessible::Role role_of(QAbstractButton* button) {
    if (qobject_cast<QCheckBox*>(button)) return QAccessible::CheckBox;
    if (qobject_cast<QRadioButton*>(button)) return QAccessible::RadioButton;
    return QAccessible::PushButton;
  }
  QAbstractButton* button() const { return static_cast<QAbstractButton*>(object()); }
};

QAccessibleInterface* button_accessible(const QString&, QObject* object) {
  auto* widget = dynamic_cast<QAbstractButton*>(object);
  // Only the layer's three button classes get this interface; returning null leaves other objects
  // to Qt's other factories.
  const bool ours = dynamic_cast<PushButton*>(widget) || dynamic_cast<CheckBox*>(widget) || dynamic_cast<RadioButton*>(widget);
  return ours ? new ButtonAccessible(widget) : nullptr;
}

void set_button_text(QWidget* widget, const std::wstring& text) {
  const QString q = to_qstring(text);
  // A group box takes the text as its title; a widget that is neither is left unchanged.
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(q);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(q);
    // The dialog manager handles mnemonics; the text only shows them.
    button->setShortcut(QKeySequence());
  }
}

// The widget follows the style's BS_ kind, and any kind other than group box, check or radio
// becomes a push button. ButtonData is attached before the widget exists, so type_of works from
// the widget's overrides.
QWidget* make_button(Window* window, QWidget* parent) {
  auto data = std::make_unique<ButtonData>();
  const DWORD type = button_type(window->style);
  data->type = type;
  window->control = std::move(data);
  const HWND hwnd = window->handle;
  QWidget* widget = nullptr;
  if (type == BS_GROUPBOX) {
    auto* box = new QGroupBox(parent);
    box->setFocusPolicy(Qt::NoFocus);
    widget = box;
  } else if (is_check(type)) {
    auto* box = new CheckBox(hwnd, parent);
    box->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    widget = box;
  } else if (is_radio(type)) {
    auto* radio = new RadioButton(hwnd, parent);
    // Exclusivity is left to nextCheckState, so manual radio buttons stay as the program sets
    // them.
    radio->setAutoExclusive(false);
    widget = radio;
  } else {
    auto* push = new PushButton(parent);
    // Auto-default is off so focus never makes a button default; only BS_DEFPUSHBUTTON or
    // BM_SETSTYLE does.
    push->setAutoDefault(false);
    push->setDefault(type == BS_DEFPUSHBUTTON);
    widget = push;
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    // Every click, whether by the user, BM_CLICK or an accessibility action, reaches the parent as
    // BN_CLICKED.
    QObject::connect(button, &QAbstractButton::clicked, button, [hwnd] { notify_user_change(hwnd, BN_CLICKED); });
  }
  set_button_text(widget, window->text);
  return widget;
}

// A push button is not checkable, so it always reads BST_UNCHECKED.
int check_of(QAbstractButton* button) {
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    switch (box->checkState()) {
      case Qt::Checked: return BST_CHECKED;
      case Qt::PartiallyChecked: return BST_INDETERMINATE;
      default: return BST_UNCHECKED;
    }
  }
  return button->isCheckable() && button->isChecked() ? BST_CHECKED : BST_UNCHECKED;
}

void set_check(QAbstractButton* button, WPARAM check) {
  ProgrammaticChange change;
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    // BST_INDETERMINATE on a two-state box is nonzero, so it checks the box.
    if (check == BST_INDETERMINATE && box->isTristate()) box->setCheckState(Qt::PartiallyChecked);
    else box->setCheckState(check ? Qt::Checked : Qt::Unchecked);
  } else if (button->isCheckable()) {
    // Any value but BST_UNCHECKED checks a radio button.
    button->setChecked(check != BST_UNCHECKED);
  }
}

void set_style(Window* w, QWidget* widget, WPARAM wparam) {
  auto* data = control_data<ButtonData>(w->handle);
  const DWORD wanted = static_cast<DWORD>(wparam) & BS_TYPEMASK;
  // Only the kinds one widget can be: a push button becomes default or not.
  if (!data || !is_push(data->type) || !is_push(wanted)) return;
  // The style bits are kept in step with data, so later style reads see the new kind.
  data->type = wanted;
  w->style = (w->style & ~static_cast<DWORD>(BS_TYPEMASK)) | wanted;
  if (auto* push = qobject_cast<QPushButton*>(widget)) push->setDefault(wanted == BS_DEFPUSHBUTTON);
}

// The dialog manager reads this to find default buttons and radio groups. Check boxes get
// DLGC_BUTTON alone.
LRESULT dialog_code(DWORD type) {
  if (type == BS_GROUPBOX) return DLGC_STATIC;
  if (is_radio(type)) return DLGC_BUTTON | DLGC_RADIOBUTTON;
  if (type == BS_DEFPUSHBUTTON) return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
  if (type == BS_PUSHBUTTON) return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
  return DLGC_BUTTON;
}

bool is_arrow_or_return(WPARAM vk) {
  return vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN || vk == VK_RETURN;
}

LRESULT CALLBACK button_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  if (!w) return 0;
  QWidget* widget = w->widget;
  auto* button = qobject_cast<QAbstractButton*>(widget);
  const DWORD type = type_of(hwnd);
  switch (msg) {
    case WM_GETDLGCODE:
      return dialog_code(type);
    case WM_SETTEXT:
      // A null lparam clears the text, and DefWindowProcW still handles the message after the
      // widget is updated.
      if (widget) set_button_text(widget, lparam ? reinterpret_cast<LPCWSTR>(lparam) : L"");
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case BM_GETCHECK:
      return button ? check_of(button) : BST_UNCHECKED;
    case BM_SETCHECK:
      if (button) set_check(button, wparam);
      return 0;
    case BM_GETSTATE: {
      if (!button) return 0;
      LRESULT state = check_of(button);
      // Combines the check state with the pushed and focus bits.
      if (button->isDown()) state |= BST_PUSHED;
      if (button->hasFocus()) state |= BST_FOCUS;
      return state;
    }
    case BM_SETSTATE:
      // Changes only the pushed look; no click follows.
      if (button) button->setDown(wparam != 0);
      return 0;
    case BM_SETSTYLE:
      set_style(w, widget, wparam);
      return 0;
    case BM_CLICK:
      // As if the user clicked: automatic buttons change, the parent hears BN_CLICKED.
      if (button && button->isEnabled()) button->click();
      return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      // Focus notifications go out only with BS_NOTIFY.
      if (w->style & BS_NOTIFY) notify_parent_command(hwnd, msg == WM_SETFOCUS ? BN_SETFOCUS : BN_KILLFOCUS);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
    case WM_KEYDOWN:
    case WM_KEYUP:
      // Buttons do nothing with arrows and Enter (in a dialog its manager has them);
      // Qt would move the focus or press a default button.
      if (is_arrow_or_return(wparam)) return 0;
      return default_input(hwnd, msg, wparam, lparam);
    default:
      // Any other input message goes to default_input, and everything else to DefWindowProcW.
      if (is_input_message(msg)) return default_input(hwnd, msg, wparam, lparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

}  // namespace

void register_button_class() {
  // The accessibility factory is installed once per process, while the class registration below
  // repeats on each call.
  static bool factory_installed = false;
  if (!factory_installed) {
    QAccessible::installFactory(button_accessible);
    factory_installed = true;
  }
  register_builtin_class(L"BUTTON", button_proc, make_button);
}

}  // namespace win32
