// A combo box's list as a screen reader meets it: the box's items, the chosen one
// selected, in a plain container. Qt's own list is a "list", and a reader names a list
// before the first item it is told in it ("List with 3 items.") though the box is
// closed and the user only changed its value; a plain container it passes over, as it
// passes over a toolkit's hidden menu inside a combo box. Where Qt has the interface for
// it (6.5 on), the container also tells which item is selected: a reader that looks for
// a closed box's value there (Orca 48) reads the box's label in its place otherwise.
#include "platform/win32/win32_internal.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QHash>
#include <QItemSelectionModel>
#include <QPointer>

#include <utility>
#include <vector>

namespace win32 {
namespace {

QModelIndex index_of_row(const QComboBox* combo, int row) {
  return combo->model()->index(row, combo->modelColumn(), combo->rootModelIndex());
}

class ComboItemAccessible : public QAccessibleInterface {
 public:
  // A closed box's item is where the box shows it; the open list's, in the list.
  ComboItemAccessible(QComboBox* combo, QAbstractItemView* view, int row, bool in_box)
      : combo_(combo), view_(view), row_(row), in_box_(in_box) {}

  bool isValid() const override { return combo_ && view_ && index().isValid(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return combo_ ? combo_->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(view_.data()); }
  QAccessibleInterface* child(int) const override { return nullptr; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text kind) const override {
    if (kind != QAccessible::Name || !isValid()) return {};
    const QModelIndex at = index();
    const QString spoken = at.data(Qt::AccessibleTextRole).toString();
    return spoken.isEmpty() ? at.data(Qt::DisplayRole).toString() : spoken;
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) return {};
    if (in_box_) return QRect(combo_->mapToGlobal(QPoint(0, 0)), combo_->size());
    const QRect local = view_->visualRect(index());
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
  }
  QAccessible::Role role() const override { return QAccessible::ListItem; }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const QModelIndex at = index();
    const QItemSelectionModel* selection = view_->selectionModel();
    s.selectable = true;
    s.selected = selection && selection->isSelected(at);
    s.focusable = true;
    s.focused = view_->hasFocus() && view_->currentIndex() == at;
    s.disabled = !(at.flags() & Qt::ItemIsEnabled);
    s.invisible = view_->isVisible() && !view_->viewport()->rect().intersects(view_->visualRect(at));
    return s;
  }
  int row() const { return row_; }

 private:
  QModelIndex index() const { return index_of_row(combo_, row_); }

  QPointer<QComboBox> combo_;
  QPointer<QAbstractItemView> view_;
  int row_;
  bool in_box_;
};

// The items are made as a reader asks for them and made anew whenever the model's rows
// change, so that a reader that keeps what it learnt of an item never reads a row that
// now holds another. The open list's items are others than the closed box's, elsewhere
// on the screen: a reader that followed the closed box's value to an item hears the open
// list's item as a new one (told of the item it is on, or of one of the same name and
// place, it says nothing), and the item it was on is still there (a reader whose item
// is gone starts over, from the dialog's name).
class ComboListAccessible : public QAccessibleWidget
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    ,
                            public QAccessibleSelectionInterface
#endif
{
 public:
  ComboListAccessible(QAbstractItemView* view, QComboBox* combo)
      : QAccessibleWidget(view, QAccessible::Client), combo_(combo), model_(combo->model()) {
    const auto forget = [this] { forget_items(); };
    QAbstractItemModel* model = model_.data();
    connections_ = {
        QObject::connect(model, &QAbstractItemModel::rowsInserted, view, forget),
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, view, forget),
        QObject::connect(model, &QAbstractItemModel::rowsMoved, view, forget),
        QObject::connect(model, &QAbstractItemModel::modelReset, view, forget),
        QObject::connect(model, &QAbstractItemModel::layoutChanged, view, forget),
    };
  }
  ~ComboListAccessible() override {
    for (const QMetaObject::Connection& c : connections_) QObject::disconnect(c);
    forget_items();
  }

  // Qt keeps the open list in a popup of the box's own; it is read as the box's child.
  QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(combo_.data()); }
  int childCount() const override { return usable() ? combo_->model()->rowCount(combo_->rootModelIndex()) : 0; }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) return nullptr;
    const bool open = view()->isVisible();
    QHash<int, QAccessible::Id>& items = items_[open ? 1 : 0];
    auto it = items.find(index);
    if (it == items.end())
      it = items.insert(index,
                        QAccessible::registerAccessibleInterface(new ComboItemAccessible(combo_, view(), index, !open)));
    return QAccessible::accessibleInterface(it.value());
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    const auto* item = dynamic_cast<const ComboItemAccessible*>(child);
    if (!item) return -1;
    for (const QHash<int, QAccessible::Id>& items : items_) {
      auto it = items.find(item->row());
      if (it != items.end() && QAccessible::accessibleInterface(it.value()) == child) return item->row();
    }
    return -1;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!usable()) return nullptr;
    const QModelIndex at = view()->indexAt(view()->viewport()->mapFromGlobal(QPoint(x, y)));
    return at.isValid() ? child(at.row()) : nullptr;
  }

#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::SelectionInterface) return static_cast<QAccessibleSelectionInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  // The selection is the box's chosen item (the list keeps it selected); a reader
  // changes it as it would the box's.
  int selectedItemCount() const override { return static_cast<int>(selectedItems().size()); }
  QList<QAccessibleInterface*> selectedItems() const override {
    QList<QAccessibleInterface*> items;
    const QItemSelectionModel* selection = usable() ? view()->selectionModel() : nullptr;
    if (!selection) return items;
    for (const QModelIndex& at : selection->selectedIndexes())
      if (at.parent() == combo_->rootModelIndex() && at.column() == combo_->modelColumn())
        if (QAccessibleInterface* item = child(at.row())) items.append(item);
    return items;
  }
  bool select(QAccessibleInterface* item) override {
    const int row = indexOfChild(item);
    if (row < 0) return false;
    combo_->setCurrentIndex(row);
    return true;
  }
  bool unselect(QAccessibleInterface*) override { return false; }  // a box always has its choice
  bool selectAll() override { return false; }
  bool clear() override { return false; }
#endif

 private:
  QAbstractItemView* view() const { return static_cast<QAbstractItemView*>(object()); }
  // The box may change its model; the items are of the one the list was made for.
  bool usable() const { return combo_ && view() && combo_->model() == model_; }
  void forget_items() {
    for (QHash<int, QAccessible::Id>& kept : items_) {
      const QHash<int, QAccessible::Id> items = std::exchange(kept, {});
      for (QAccessible::Id id : items) QAccessible::deleteAccessibleInterface(id);
    }
  }

  QPointer<QComboBox> combo_;
  QPointer<QAbstractItemModel> model_;
  std::vector<QMetaObject::Connection> connections_;
  mutable QHash<int, QAccessible::Id> items_[2];
};

// The box whose popup holds `object`: Qt keeps a box's list in a popup container whose
// parent is the box.
QComboBox* combo_holding(const QObject* object) {
  const QObject* up = object ? object->parent() : nullptr;
  for (int level = 0; up && level < 2 && !qobject_cast<const QComboBox*>(up); ++level) up = up->parent();
  return qobject_cast<QComboBox*>(const_cast<QObject*>(up));
}

// The list of one of our combo boxes. Asked for while the box is still making its list
// (the list is told as it moves into the container), before QComboBox::view() can
// answer without making a second one: the list is known by where it lies, in the box's
// popup window.
QComboBox* owning_combo(QObject* object) {
  auto* view = qobject_cast<QAbstractItemView*>(object);
  QWidget* popup = view ? view->window() : nullptr;
  if (!popup || popup == view || popup->windowType() != Qt::Popup) return nullptr;
  QComboBox* combo = combo_holding(view);
  if (!combo || popup->parentWidget() != combo) return nullptr;
  Window* w = window_from_widget(combo);
  return w && w->widget.data() == combo ? combo : nullptr;
}

QAccessibleInterface* combo_list_accessible(const QString&, QObject* object) {
  QComboBox* combo = owning_combo(object);
  return combo ? new ComboListAccessible(static_cast<QAbstractItemView*>(object), combo) : nullptr;
}

}  // namespace

QComboBox* combo_of_list(const QObject* view) {
  QComboBox* combo = combo_holding(view);
  return combo && combo->view() == view ? combo : nullptr;
}

void install_combo_list_accessible() {
  static bool installed = false;
  if (installed) return;
  QAccessible::installFactory(combo_list_accessible);
  installed = true;
}

}  // namespace win32
