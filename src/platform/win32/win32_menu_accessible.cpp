// What a screen reader is told of a menu command: its text without the shortcut column
// as the name, the shortcut as its key binding, and whether it can carry a check.
// Qt's own menu item would read "Open...\tCtrl+O" as one name and know no shortcut,
// since the keys belong to the program's accelerator table, not to Qt.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

namespace win32 {
namespace {

const char* const kItemProperty = "win32_menu_item";

class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
 public:
  explicit MenuItemAccessible(QAction* action) : action_(action) {}

  bool isValid() const override { return action_ && owner(); }
  QObject* object() const override { return action_; }
  QWindow* window() const override {
    QWidget* own = owner();
    return own ? own->window()->windowHandle() : nullptr;
  }

  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(owner()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text kind) const override {
    if (!action_ || action_->isSeparator()) return {};
    switch (kind) {
      case QAccessible::Name: return strip_mnemonic(action_->text());
      case QAccessible::Accelerator: {
        const QString shortcut = shortcut_text();
        return shortcut.isEmpty() ? mnemonic_text() : shortcut;
      }
      default: return {};
    }
  }
  void setText(QAccessible::Text, const QString&) override {}

  QRect rect() const override {
    QWidget* own = owner();
    if (!own || !action_) return {};
    QRect local;
    if (auto* menu = qobject_cast<QMenu*>(own)) local = menu->actionGeometry(action_);
    else if (auto* bar = qobject_cast<QMenuBar*>(own)) local = bar->actionGeometry(action_);
    return local.translated(own->mapToGlobal(QPoint(0, 0)));
  }

  // Qt's AT-SPI bridge has no check menu item and drops the "checkable" state, so an
  // unchecked item would read as a plain one: a checkable item is given as a check box,
  // which a reader says is "not checked".
  QAccessible::Role role() const override {
    if (action_ && action_->isSeparator()) return QAccessible::Separator;
    return action_ && action_->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
  }

  QAccessible::State state() const override {
    QAccessible::State s;
    QWidget* own = owner();
    if (!action_ || !own) {
      s.invalid = true;
      return s;
    }
    if (!own->isVisible() || !action_->isVisible()) s.invisible = true;
    QAction* active = nullptr;
    if (auto* menu = qobject_cast<QMenu*>(own)) active = menu->activeAction();
    else if (auto* bar = qobject_cast<QMenuBar*>(own)) active = bar->activeAction();
    if (active == action_) s.focused = true;
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    s.checkable = action_->isCheckable();
    s.checked = action_->isChecked();
    return s;
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
  }

  QStringList actionNames() const override {
    if (!action_ || action_->isSeparator()) return {};
    return {pressAction()};
  }
  void doAction(const QString& name) override {
    if (action_ && action_->isEnabled() && name == pressAction()) action_->trigger();
  }
  // The three fields screen readers read from a menu item: mnemonic, path, shortcut.
  QStringList keyBindingsForAction(const QString& name) const override {
    if (!action_ || name != pressAction()) return {};
    const QString mnemonic = mnemonic_text();
    const QString shortcut = shortcut_text();
    if (mnemonic.isEmpty() && shortcut.isEmpty()) return {};
    return {mnemonic, QString(), shortcut};
  }

 private:
  // The menu or bar that shows the action: ours are each in exactly one.
  QWidget* owner() const {
    if (!action_) return nullptr;
    for (QObject* object : action_->associatedObjects()) {
      auto* widget = qobject_cast<QWidget*>(object);
      if ((qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) && widget->actions().contains(action_))
        return widget;
    }
    return nullptr;
  }
  QString shortcut_text() const {
    const QString text = action_->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1).trimmed();
  }
  QString mnemonic_text() const { return mnemonic_key_text(from_qstring(action_->text())); }

  QPointer<QAction> action_;
};

QAccessibleInterface* menu_item_factory(const QString& class_name, QObject* object) {
  if (class_name != QLatin1String("QAction") || !object || !object->property(kItemProperty).toBool())
    return nullptr;
  return new MenuItemAccessible(static_cast<QAction*>(object));
}

}  // namespace

void mark_menu_item_action(QAction* action) {
  static bool installed = false;
  if (!installed) {
    QAccessible::installFactory(menu_item_factory);
    installed = true;
  }
  action->setProperty(kItemProperty, true);
}

}  // namespace win32
