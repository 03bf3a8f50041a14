// What a screen reader is told of a menu command: its text without the shortcut column
// as the name, the shortcut as its key binding, whether it can carry a check, and
// whether the keyboard is on it.
// Qt's own menu item would read "Open...\tCtrl+O" as one name and know no shortcut,
// since the keys belong to the program's accelerator table, not to Qt.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QWindow>

namespace win32 {
namespace {

const char* const kItemProperty = "win32_menu_item";
const char* const kLayerMenuProperty = "win32_layer_menu";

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
  // An item that opens a submenu has it as its one child.
  QAccessibleInterface* child(int index) const override {
    return index == 0 && submenu() ? QAccessible::queryAccessibleInterface(submenu()) : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return submenu() ? 1 : 0; }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child && submenu() && child->object() == submenu() ? 0 : -1;
  }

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
    if (has_keyboard(own)) s.focused = true;
    if (action_->isSeparator() || !action_->isEnabled()) s.disabled = true;
    else s.focusable = true;
    s.hasPopup = submenu() != nullptr;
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
  // The item the keyboard is on: the active one of the popup on top, or of the bar
  // while no popup of it is open. A menu keeps its active item once closed, and the bar
  // its own while its popup is open: neither has the keyboard then.
  bool has_keyboard(QWidget* own) const {
    if (auto* menu = qobject_cast<QMenu*>(own)) return menu->activeAction() == action_ && QApplication::activePopupWidget() == menu;
    auto* bar = qobject_cast<QMenuBar*>(own);
    return bar && bar->activeAction() == action_ && bar->hasFocus() && !QApplication::activePopupWidget();
  }
  QString shortcut_text() const {
    const QString text = action_->text();
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    return tab < 0 ? QString() : text.mid(tab + 1).trimmed();
  }
  QString mnemonic_text() const { return mnemonic_key_text(from_qstring(action_->text())); }
  QMenu* submenu() const { return action_ ? action_->menu() : nullptr; }

  QPointer<QAction> action_;
};

// A menu of the layer's: its items are found in it whatever their role. Qt's own menu
// finds only plain items and separators, so a reader took an item that can be checked
// for one that is gone, and said nothing of a menu of them.
class MenuAccessible : public QAccessibleWidget {
 public:
  explicit MenuAccessible(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu) {}

  int childCount() const override { return static_cast<int>(menu()->actions().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAction*> actions = menu()->actions();
    return index >= 0 && index < actions.size() ? QAccessible::queryAccessibleInterface(actions.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAction* action = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
    return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
  }
  // A submenu's parent is the item that opens it.
  QAccessibleInterface* parent() const override {
    if (QAction* opener = menu()->menuAction()) {
      for (QObject* object : opener->associatedObjects()) {
        auto* widget = qobject_cast<QWidget*>(object);
        if (widget && widget != menu() && (qobject_cast<QMenu*>(widget) || qobject_cast<QMenuBar*>(widget)) &&
            widget->actions().contains(opener))
          return QAccessible::queryAccessibleInterface(opener);
      }
    }
    return QAccessibleWidget::parent();
  }
  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Name) return strip_mnemonic(menu()->title());
    return QAccessibleWidget::text(kind);
  }

 private:
  QMenu* menu() const { return static_cast<QMenu*>(object()); }
};

// A menu bar of the layer's: the item the keyboard is on is focused, never the bar.
class MenuBarAccessible : public QAccessibleWidget {
 public:
  explicit MenuBarAccessible(QMenuBar* bar) : QAccessibleWidget(bar, QAccessible::MenuBar) {}

  int childCount() const override { return static_cast<int>(bar()->actions().size()); }
  QAccessibleInterface* child(int index) const override {
    const QList<QAction*> actions = bar()->actions();
    return index >= 0 && index < actions.size() ? QAccessible::queryAccessibleInterface(actions.at(index)) : nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (!child) return -1;
    return static_cast<int>(bar()->actions().indexOf(qobject_cast<QAction*>(child->object())));
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    QAction* action = bar()->actionAt(bar()->mapFromGlobal(QPoint(x, y)));
    return action ? QAccessible::queryAccessibleInterface(action) : nullptr;
  }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.focused = false;
    return s;
  }

 private:
  QMenuBar* bar() const { return static_cast<QMenuBar*>(object()); }
};

QAccessibleInterface* menu_item_factory(const QString& class_name, QObject* object) {
  if (!object) return nullptr;
  if (class_name == QLatin1String("QMenuBar") && object->property(kLayerMenuProperty).toBool())
    return new MenuBarAccessible(static_cast<QMenuBar*>(object));
  if (class_name == QLatin1String("QMenu") && object->property(kLayerMenuProperty).toBool())
    return new MenuAccessible(static_cast<QMenu*>(object));
  if (class_name != QLatin1String("QAction") || !object->property(kItemProperty).toBool()) return nullptr;
  return new MenuItemAccessible(static_cast<QAction*>(object));
}

void install_menu_factory() {
  static bool installed = false;
  if (!installed) {
    QAccessible::installFactory(menu_item_factory);
    installed = true;
  }
}

}  // namespace

void mark_menu_item_action(QAction* action) {
  install_menu_factory();
  action->setProperty(kItemProperty, true);
}

void mark_layer_menu(QWidget* menu) {
  install_menu_factory();
  menu->setProperty(kLayerMenuProperty, true);
}

}  // namespace win32
