// LISTBOX on QListWidget: single, extended or multiple selection, sorted insertion,
// the program's LPARAM per item, and tab-stop columns a screen reader reads as a list.
#include "platform/win32/win32_controls.h"
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QApplication>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace win32 {
namespace {

struct ListData : StandardControlData {
  std::vector<int> tab_stops;  // pixels from the text's left edge
  int default_tab = 48;        // 32 dialog units
  // While the program has drawing off (WM_SETREDRAW false), appended strings wait here
  // and go in as one insertion: one change for the view and for a screen reader, not
  // one per item. Any other message puts them in first. An emptying with drawing off
  // waits too (`refilling`): the strings then replace the rows there, in place.
  bool redraw_off = false;
  bool refilling = false;
  QStringList held;
  // The current item is to be renewed once the program has set the caret.
  bool renewing = false;
  // A list renewed down to one row keeps the reader's old item, hidden, as a last row
  // the program never sees, until the reader has moved to the new one.
  QListWidgetItem* kept_reader_item = nullptr;
  // The caret while the list has not the keyboard: Qt's current item says "focused" to
  // a screen reader, so the list has none until the keyboard comes back.
  int parked = -1;
};

QListWidget* list_of(Window* w) { return qobject_cast<QListWidget*>(w->widget.data()); }

bool single_selection(QListWidget* list) { return list->selectionMode() == QAbstractItemView::SingleSelection; }

void park_caret(ListData* data, QListWidget* list) {
  if (list->hasFocus() || list->currentRow() < 0) return;
  data->parked = list->currentRow();
  ProgrammaticChange change;
  list->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

int caret_row(const ListData* data, QListWidget* list) {
  if (list->currentRow() >= 0) return list->currentRow();
  return data->parked >= 0 && data->parked < list->count() ? data->parked : -1;
}

void unpark_caret(ListData* data, QListWidget* list) {
  const int row = caret_row(data, list);
  data->parked = -1;
  if (row < 0 || list->currentRow() == row) return;
  ProgrammaticChange change;
  list->setCurrentRow(row, QItemSelectionModel::NoUpdate);
}

bool multiple_selection(QListWidget* list) {
  return list->selectionMode() == QAbstractItemView::ExtendedSelection ||
         list->selectionMode() == QAbstractItemView::MultiSelection;
}

// The next tab stop after `x`: the program's stops, then every default interval.
int next_tab_stop(const ListData* data, int x) {
  const std::vector<int>& stops = data->tab_stops;
  if (stops.size() == 1 && stops[0] > 0) return (x / stops[0] + 1) * stops[0];
  for (int stop : stops)
    if (stop > x) return stop;
  const int step = std::max(1, data->default_tab);
  return (x / step + 1) * step;
}

// Items with tabs are drawn in columns, as Windows expands them with LBS_USETABSTOPS.
class TabbedItemDelegate : public QStyledItemDelegate {
 public:
  TabbedItemDelegate(HWND hwnd, QObject* parent) : QStyledItemDelegate(parent), hwnd_(hwnd) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* data = control_data<ListData>(hwnd_);
    const QString text = index.data(Qt::DisplayRole).toString();
    if (!data || !text.contains(QLatin1Char('\t'))) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    const QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, widget);
    const QPalette::ColorGroup group = (opt.state & QStyle::State_Enabled) ? QPalette::Normal : QPalette::Disabled;
    const QPalette::ColorRole role = (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setClipRect(area);
    painter->setFont(opt.font);
    painter->setPen(opt.palette.color(group, role));
    const QFontMetrics metrics(opt.font);
    int x = 0;
    const QStringList parts = text.split(QLatin1Char('\t'));
    for (qsizetype i = 0; i < parts.size(); ++i) {
      if (i > 0) x = next_tab_stop(data, x);
      const QRect cell(area.left() + x, area.top(), std::max(0, area.width() - x), area.height());
      painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, parts[i]);
      x += metrics.horizontalAdvance(parts[i]);
    }
    painter->restore();
  }

 private:
  HWND hwnd_;
};

// A screen reader reads the columns of an item as a list, not its tab characters.
QString spoken_text(const QString& text) {
  QStringList parts = text.split(QLatin1Char('\t'), Qt::SkipEmptyParts);
  for (QString& p : parts) p = p.trimmed();
  parts.removeAll(QString());
  return parts.join(QStringLiteral(", "));
}

QListWidgetItem* make_item(const QString& text) {
  auto* item = new QListWidgetItem(text);
  if (text.contains(QLatin1Char('\t'))) item->setData(Qt::AccessibleTextRole, spoken_text(text));
  return item;
}

void user_selection_changed(HWND hwnd) {
  Window* w = window_from_handle(hwnd);
  if (w && (w->style & LBS_NOTIFY)) notify_user_change(hwnd, LBN_SELCHANGE);
}

// Qt's list tells the screen reader of a new current item as a focus event even while the
// keyboard is elsewhere (results filled in while the user types in a search line): only
// the object with the keyboard may say it has the focus.
// As the keyboard comes in, the caret and selection set on the way are not told either:
// the reader hears the list, then its item once (focus_entered), not the item before the
// list and again after it.
class ListWidget : public QListWidget {
 public:
  using QListWidget::QListWidget;
  bool entering = false;

 protected:
  void focusInEvent(QFocusEvent* event) override {
    entering = true;
    QListWidget::focusInEvent(event);
    entering = false;
  }
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override {
    if (hasFocus() && !entering) QListWidget::currentChanged(current, previous);
    else QAbstractItemView::currentChanged(current, previous);
  }
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override {
    if (entering) QAbstractItemView::selectionChanged(selected, deselected);
    else QListWidget::selectionChanged(selected, deselected);
  }
};

// The list takes the keyboard: it always has a selected, focused item when it has any
// (the current one, else the first), and the screen reader hears that item, not only the
// list, once Qt has told of the list itself.
void focus_entered(ListData* data, QListWidget* list) {
  auto* own = dynamic_cast<ListWidget*>(list);
  if (own) own->entering = true;
  unpark_caret(data, list);
  if (list->count() > 0 && list->selectionMode() != QAbstractItemView::NoSelection &&
      list->selectedItems().isEmpty()) {
    const int row = list->currentRow() >= 0 ? list->currentRow() : 0;
    {
      ProgrammaticChange change;
      list->setCurrentRow(row, single_selection(list) ? QItemSelectionModel::ClearAndSelect
                                                      : QItemSelectionModel::SelectCurrent);
    }
    // As LB_SETCURSEL: the program reads the selection when it acts, and hears of
    // the user's own moves only.
    list->scrollToItem(list->item(row));
  }
  if (own) own->entering = false;
  QPointer<QListWidget> guard(list);
  QTimer::singleShot(0, list, [guard] {
    if (!guard || !guard->hasFocus() || guard->currentRow() < 0) return;
    QAccessibleEvent focus(guard, QAccessible::Focus);
    focus.setChild(guard->currentRow());
    QAccessible::updateAccessibility(&focus);
  });
}

QWidget* make_list(Window* window, QWidget* parent) {
  auto data = std::make_unique<ListData>();
  const DWORD style = window->style;
  const HWND hwnd = window->handle;
  Window* owner = window_from_handle(window->parent);
  data->default_tab = 32 * (owner ? owner->base_unit_x : 6) / 4;
  window->control = std::move(data);
  auto* list = new ListWidget(parent);
  list->setUniformItemSizes(true);
  list->setEditTriggers(QAbstractItemView::NoEditTriggers);
  if (style & LBS_NOSEL) list->setSelectionMode(QAbstractItemView::NoSelection);
  else if (style & LBS_EXTENDEDSEL) list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  else if (style & LBS_MULTIPLESEL) list->setSelectionMode(QAbstractItemView::MultiSelection);
  else list->setSelectionMode(QAbstractItemView::SingleSelection);
  // A long list can always be scrolled; the frame stays whatever the border style.
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  list->setHorizontalScrollBarPolicy((style & WS_HSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  if (style & LBS_USETABSTOPS) list->setItemDelegate(new TabbedItemDelegate(hwnd, list));
  // Qt makes the first item current when the list first gets the focus; Windows puts
  // its caret there too, without telling the parent. So a move of the current item
  // alone counts only when a key or the mouse made it.
  QObject::connect(list, &QListWidget::currentRowChanged, list, [hwnd] {
    auto* data = control_data<ListData>(hwnd);
    if (data && data->input_depth > 0) user_selection_changed(hwnd);
  });
  QObject::connect(list, &QListWidget::itemSelectionChanged, list, [hwnd] { user_selection_changed(hwnd); });
  return list;
}

QString item_text(QListWidget* list, int row) { return list->item(row)->text(); }

// One row as the program sees it: its text, its LPARAM and whether it is selected.
struct Row {
  QString text;
  qlonglong data = 0;
  bool selected = false;
};

Row row_at(QListWidget* list, int i) {
  const QListWidgetItem* item = list->item(i);
  return {item->text(), item->data(Qt::UserRole).toLongLong(), item->isSelected()};
}

std::vector<Row> rows_of(QListWidget* list) {
  std::vector<Row> rows;
  rows.reserve(static_cast<size_t>(list->count()));
  for (int i = 0; i < list->count(); ++i) rows.push_back(row_at(list, i));
  return rows;
}

// Puts `row` on the item at `i`, changing only what differs.
void put_row(QListWidget* list, int i, const Row& row) {
  QListWidgetItem* item = list->item(i);
  if (item->text() != row.text) {
    item->setText(row.text);
    item->setData(Qt::AccessibleTextRole,
                  row.text.contains(QLatin1Char('\t')) ? QVariant(spoken_text(row.text)) : QVariant());
  }
  if (item->data(Qt::UserRole).toLongLong() != row.data) item->setData(Qt::UserRole, QVariant::fromValue(row.data));
  if (item->isSelected() != row.selected) item->setSelected(row.selected);
}

// How long the reader's old item of a one-row list waits for the reader at most: a
// reader reads the new focus some tenths of a second after it is told, later when busy.
constexpr int kReaderItemKeptMs = 5000;

// What the program sends, and the user's keys, clicks and focus: what sees or moves the
// rows (a key's release, a repaint or a mouse passing over do not).
bool acts_on_rows(UINT msg) {
  switch (msg) {
    case WM_SETREDRAW:
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_CHAR:
    case WM_SYSCHAR:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_MOUSEWHEEL:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      return true;
    default:
      return msg >= LB_ADDSTRING && msg <= LB_MSGMAX;
  }
}

void take_kept_reader_item(ListData* data, QListWidget* list) {
  if (!data->kept_reader_item) return;
  const int row = list->row(data->kept_reader_item);
  data->kept_reader_item = nullptr;
  ProgrammaticChange change;
  if (row >= 0) delete list->takeItem(row);
}

// The current row shows a new item in the item a screen reader is on, and a reader
// ignores a new name of a list item and a focus on the item it is on. So the row gets an
// item of its own, which Qt tells as the new focus, and the reader's item stays, beside
// it, as the neighbour whose item goes: a reader whose old item is gone when it reads
// the new focus starts over, from the dialog's name. A list of one row has no
// neighbour: the reader's item stays as a hidden last row until the program or the
// user next acts on the list, or for a while.
void renew_current(HWND hwnd, ListData* data, QListWidget* list) {
  take_kept_reader_item(data, list);
  const int current = list->currentRow(), count = list->count();
  if (current < 0) return;
  ProgrammaticChange change;
  const Row mine = row_at(list, current);
  if (count < 2) {
    list->item(current)->setSelected(false);
    list->insertItem(current, make_item(mine.text));
    put_row(list, current, mine);
    list->setRowHidden(current + 1, true);
    QListWidgetItem* kept = list->item(current + 1);
    data->kept_reader_item = kept;
    list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
    QPointer<QListWidget> guard(list);
    QTimer::singleShot(kReaderItemKeptMs, list, [hwnd, guard, kept] {
      auto* data = control_data<ListData>(hwnd);
      if (guard && data && data->kept_reader_item == kept) take_kept_reader_item(data, guard);
    });
    return;
  }
  const int other = current + 1 < count ? current + 1 : current - 1;
  const Row theirs = row_at(list, other);
  delete list->takeItem(other);
  // The reader's item is now at `other`'s place, before or after the new one.
  list->insertItem(current, make_item(mine.text));
  put_row(list, current, mine);
  put_row(list, other, theirs);
  list->setCurrentRow(current, QItemSelectionModel::NoUpdate);
}

// Once the program has set the caret after a change of the rows: the current item
// renewed when its row now shows another text. An item the caret left was told by Qt
// as the new one came.
void renew_after_change(HWND hwnd, ListData* data, QListWidget* list, const QString& text_before) {
  if (data->renewing || !list->hasFocus() || !list->currentItem()) return;
  data->renewing = true;
  QPointer<QListWidget> guard(list);
  const QListWidgetItem* item = list->currentItem();
  QTimer::singleShot(0, list, [hwnd, guard, item, text_before] {
    auto* data = control_data<ListData>(hwnd);
    if (data) data->renewing = false;
    if (!data || !guard || !guard->hasFocus() || guard->currentItem() != item || item->text() == text_before) return;
    renew_current(hwnd, data, guard);
  });
}

// The list's rows become `rows` by changing the rows there in place and adding or taking
// away rows around them, never the current one: a screen reader in the list sees items
// change, not a new list, and the item it is on stays (a reader whose item is gone
// starts over, from the dialog's name).
void replace_rows(HWND hwnd, ListData* data, QListWidget* list, const std::vector<Row>& rows) {
  ProgrammaticChange change;
  const int count = static_cast<int>(rows.size());
  const int old_count = list->count();
  const int current = list->currentRow();
  const QString current_text = current >= 0 ? list->item(current)->text() : QString();
  QAbstractItemModel* model = list->model();
  if (count == 0) {
    model->removeRows(0, old_count);
  } else if (count < old_count && current >= count) {
    // The current row stays, as the last one.
    if (current + 1 < old_count) model->removeRows(current + 1, old_count - current - 1);
    model->removeRows(count - 1, current - count + 1);
  } else if (count < old_count) {
    model->removeRows(count, old_count - count);
  }
  const int kept = list->count();
  for (int i = 0; i < kept; ++i) {
    Row row = rows[static_cast<size_t>(i)];
    row.selected = list->item(i)->isSelected();  // all set at once below
    put_row(list, i, row);
  }
  // The rows added go in as one insertion.
  QStringList added;
  for (int i = kept; i < count; ++i) added.append(rows[static_cast<size_t>(i)].text);
  if (!added.isEmpty()) list->insertItems(kept, added);
  for (int i = kept; i < count; ++i) {
    const Row& row = rows[static_cast<size_t>(i)];
    if (row.text.contains(QLatin1Char('\t'))) list->item(i)->setData(Qt::AccessibleTextRole, spoken_text(row.text));
    if (row.data) list->item(i)->setData(Qt::UserRole, QVariant::fromValue(row.data));
  }
  QItemSelection selection;
  for (int i = 0; i < count; ++i)
    if (rows[static_cast<size_t>(i)].selected) selection.select(model->index(i, 0), model->index(i, 0));
  list->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (list->currentRow() >= 0) renew_after_change(hwnd, data, list, current_text);
}

void put_in_held(HWND hwnd, QListWidget* list, ListData* data) {
  if (data->refilling) {
    data->refilling = false;
    std::vector<Row> rows;
    rows.reserve(static_cast<size_t>(data->held.size()));
    for (const QString& text : data->held) rows.push_back({text});
    data->held.clear();
    replace_rows(hwnd, data, list, rows);
    return;
  }
  if (data->held.isEmpty()) return;
  ProgrammaticChange change;
  const int first = list->count();
  list->insertItems(first, data->held);
  for (qsizetype i = 0; i < data->held.size(); ++i)
    if (data->held[i].contains(QLatin1Char('\t')))
      list->item(first + static_cast<int>(i))->setData(Qt::AccessibleTextRole, spoken_text(data->held[i]));
  data->held.clear();
}

int insert_item(ListData* data, QListWidget* list, int row, const QString& text) {
  if (data->parked >= row) ++data->parked;
  ProgrammaticChange change;
  list->insertItem(row, make_item(text));
  return row;
}

LRESULT delete_item(HWND hwnd, ListData* data, QListWidget* list, int row) {
  if (row < 0 || row >= list->count()) return LB_ERR;
  if (data->parked == row) data->parked = -1;
  else if (data->parked > row) --data->parked;
  // The current item goes as a change of the rows, so that the item a screen reader is
  // on stays there, showing the next one.
  if (row == list->currentRow() && list->count() > 1) {
    std::vector<Row> rows = rows_of(list);
    rows.erase(rows.begin() + row);
    replace_rows(hwnd, data, list, rows);
    return list->count();
  }
  ProgrammaticChange change;
  // Windows leaves nothing selected; Qt would move the current item (and, in single
  // selection, the selection) to a neighbour.
  if (row == list->currentRow()) list->selectionModel()->clearCurrentIndex();
  delete list->takeItem(row);
  return list->count();
}

// The program moved the current item: a screen reader in the list hears the new item as
// if the user had moved there. Qt tells it of a new current row itself, but only while
// accessibility is active, and not of a new item at the same row.
void move_current(QListWidget* list, int row, QItemSelectionModel::SelectionFlags command) {
  QListWidgetItem* before = list->currentItem();
  const int row_before = list->currentRow();
  {
    ProgrammaticChange change;
    list->setCurrentRow(row, command);
  }
  QListWidgetItem* item = list->item(row);
  list->scrollToItem(item);
  const bool qt_tells = QAccessible::isActive() && row != row_before;
  if (list->hasFocus() && item != before && !qt_tells) announce_selection(list, row);
}

LRESULT set_current_selection(QListWidget* list, int row) {
  if (row < 0 || row >= list->count()) {
    ProgrammaticChange change;
    list->clearSelection();
    return LB_ERR;
  }
  if (list->selectionMode() == QAbstractItemView::NoSelection) return LB_ERR;
  move_current(list, row, QItemSelectionModel::ClearAndSelect);
  return row;
}

void select_range(QListWidget* list, int first, int last, bool select) {
  ProgrammaticChange change;
  if (first > last) std::swap(first, last);
  first = std::max(first, 0);
  last = std::min(last, list->count() - 1);
  if (first > last) return;
  const QItemSelection range(list->model()->index(first, 0), list->model()->index(last, 0));
  list->selectionModel()->select(range, select ? QItemSelectionModel::Select : QItemSelectionModel::Deselect);
}

std::vector<int> selected_rows(QListWidget* list) {
  std::vector<int> rows;
  for (const QModelIndex& index : list->selectionModel()->selectedIndexes()) rows.push_back(index.row());
  std::sort(rows.begin(), rows.end());
  return rows;
}

int find(QListWidget* list, WPARAM start, LPARAM text, bool exact) {
  if (!text) return LB_ERR;
  const int found = find_item_text(list->count(), [list](int i) { return item_text(list, i); },
                                   static_cast<int>(static_cast<intptr_t>(start)),
                                   to_qstring(reinterpret_cast<LPCWSTR>(text)), exact);
  return found < 0 ? LB_ERR : found;
}

void set_tab_stops(Window* w, ListData* data, QListWidget* list, WPARAM count, LPARAM stops) {
  Window* owner = window_from_handle(w->parent);
  const int base_x = owner ? owner->base_unit_x : 6;
  data->tab_stops.clear();
  const int* units = reinterpret_cast<const int*>(stops);
  for (WPARAM i = 0; units && i < count; ++i) data->tab_stops.push_back(std::abs(units[i]) * base_x / 4);
  if (count == 1 && !data->tab_stops.empty()) {
    data->default_tab = data->tab_stops[0];
    data->tab_stops.clear();
  } else if (count == 0) {
    data->default_tab = 32 * base_x / 4;
  }
  list->viewport()->update();
}

LRESULT list_message(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  Window* w = window_from_handle(hwnd);
  auto* data = control_data<ListData>(hwnd);
  QListWidget* list = w ? list_of(w) : nullptr;
  if (!w || !data || !list) return DefWindowProcW(hwnd, msg, wparam, lparam);
  // The program and the user act on the rows the program gave.
  if (acts_on_rows(msg)) take_kept_reader_item(data, list);
  if (msg == LB_ADDSTRING && data->redraw_off && lparam && (data->refilling || !(w->style & LBS_SORT))) {
    const QString text = to_qstring(reinterpret_cast<LPCWSTR>(lparam));
    int at = static_cast<int>(data->held.size());
    if (w->style & LBS_SORT)
      at = sorted_position(at, [data](int i) { return data->held[i]; }, text);
    data->held.insert(at, text);
    return (data->refilling ? 0 : list->count()) + at;
  }
  if (msg == LB_RESETCONTENT && data->redraw_off) {
    data->held.clear();
    data->refilling = true;
    data->parked = -1;
    return LB_OKAY;
  }
  put_in_held(hwnd, list, data);
  if (msg == WM_SETREDRAW) {
    data->redraw_off = !wparam;
    list->setUpdatesEnabled(wparam != 0);
    return 0;
  }
  const int count = list->count();
  const int index = static_cast<int>(static_cast<intptr_t>(wparam));
  const bool valid = index >= 0 && index < count;
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING: {
      if (!lparam) return LB_ERR;
      const QString text = to_qstring(reinterpret_cast<LPCWSTR>(lparam));
      int row = count;
      if (w->style & LBS_SORT) row = sorted_position(count, [list](int i) { return item_text(list, i); }, text);
      return insert_item(data, list, row, text);
    }
    case LB_INSERTSTRING:
      if (!lparam || index < -1 || index > count) return LB_ERR;
      return insert_item(data, list, index == -1 ? count : index, to_qstring(reinterpret_cast<LPCWSTR>(lparam)));
    case LB_DELETESTRING:
      return delete_item(hwnd, data, list, index);
    case LB_RESETCONTENT: {
      data->parked = -1;
      ProgrammaticChange change;
      list->clear();
      return LB_OKAY;
    }
    case LB_GETCOUNT:
      return count;
    case LB_GETTEXT: {
      if (!valid || !lparam) return LB_ERR;
      const std::wstring text = from_qstring(item_text(list, index));
      return copy_to_buffer(text, reinterpret_cast<LPWSTR>(lparam), static_cast<int>(text.size()) + 1);
    }
    case LB_GETTEXTLEN:
      return valid ? static_cast<LRESULT>(from_qstring(item_text(list, index)).size()) : LB_ERR;
    case LB_SETCURSEL:
      return set_current_selection(list, index);
    case LB_GETCURSEL: {
      if (!single_selection(list)) return std::max(caret_row(data, list), 0);
      const std::vector<int> rows = selected_rows(list);
      return rows.empty() ? LB_ERR : rows.front();
    }
    case LB_SELECTSTRING: {
      const int found = find(list, wparam, lparam, false);
      return found == LB_ERR ? LB_ERR : set_current_selection(list, found);
    }
    case LB_FINDSTRING:
      return find(list, wparam, lparam, false);
    case LB_FINDSTRINGEXACT:
      return find(list, wparam, lparam, true);
    case LB_SETSEL: {
      if (!multiple_selection(list)) return LB_ERR;
      const int row = static_cast<int>(lparam);
      if (row == -1) select_range(list, 0, count - 1, wparam != 0);
      else if (row >= 0 && row < count) select_range(list, row, row, wparam != 0);
      else return LB_ERR;
      return LB_OKAY;
    }
    case LB_GETSEL:
      return valid ? (list->item(index)->isSelected() ? 1 : 0) : LB_ERR;
    case LB_GETSELCOUNT:
      return multiple_selection(list) ? static_cast<LRESULT>(selected_rows(list).size()) : LB_ERR;
    case LB_GETSELITEMS: {
      if (!multiple_selection(list)) return LB_ERR;
      const std::vector<int> rows = selected_rows(list);
      int* out = reinterpret_cast<int*>(lparam);
      const size_t n = out ? std::min(rows.size(), static_cast<size_t>(wparam)) : 0;
      for (size_t i = 0; i < n; ++i) out[i] = rows[i];
      return static_cast<LRESULT>(n);
    }
    case LB_SELITEMRANGE:
      if (!multiple_selection(list)) return LB_ERR;
      select_range(list, LOWORD(lparam), HIWORD(lparam), wparam != 0);
      return LB_OKAY;
    case LB_GETTOPINDEX: {
      const QModelIndex top = list->indexAt(QPoint(1, 1));
      return top.isValid() ? top.row() : 0;
    }
    case LB_SETTOPINDEX:
      if (!valid) return LB_ERR;
      list->scrollToItem(list->item(index), QAbstractItemView::PositionAtTop);
      return LB_OKAY;
    case LB_SETCARETINDEX:
      if (!valid) return LB_ERR;
      move_current(list, index,
                   single_selection(list) ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::NoUpdate);
      return LB_OKAY;
    case LB_GETCARETINDEX:
      return std::max(caret_row(data, list), 0);
    case LB_GETITEMDATA:
      return valid ? static_cast<LRESULT>(list->item(index)->data(Qt::UserRole).toLongLong()) : LB_ERR;
    case LB_SETITEMDATA:
      if (index == -1) {
        for (int i = 0; i < count; ++i) list->item(i)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(lparam));
        return TRUE;
      }
      if (!valid) return LB_ERR;
      list->item(index)->setData(Qt::UserRole, QVariant::fromValue<qlonglong>(lparam));
      return TRUE;
    case LB_SETTABSTOPS:
      set_tab_stops(w, data, list, wparam, lparam);
      return TRUE;
    case WM_LBUTTONDBLCLK: {
      const LRESULT result = default_input(hwnd, msg, wparam, lparam);
      // On an item: the double click that opens it (Enter is the dialog's, not this).
      if (!IsWindow(hwnd) || !(w->style & LBS_NOTIFY)) return result;
      const QPoint at = list->viewport()->mapFrom(list, QPoint(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)));
      if (list->indexAt(at).isValid()) notify_user_change(hwnd, LBN_DBLCLK);
      return result;
    }
    case WM_KEYDOWN: {
      const LRESULT result = default_input(hwnd, msg, wparam, lparam);
      // As on Windows, a movement key selects the item it lands on, also when it cannot
      // move (Down on the only item of a list with nothing selected).
      const bool moving = wparam == VK_UP || wparam == VK_DOWN || wparam == VK_HOME || wparam == VK_END ||
                          wparam == VK_PRIOR || wparam == VK_NEXT || wparam == VK_LEFT || wparam == VK_RIGHT;
      if (!moving || !IsWindow(hwnd) || !single_selection(list) || GetKeyState(VK_CONTROL) < 0) return result;
      const int row = list->currentRow();
      if (row < 0 || row >= list->count() || !list->selectedItems().isEmpty()) return result;
      move_current(list, row, QItemSelectionModel::ClearAndSelect);
      if (w->style & LBS_NOTIFY) notify_user_change(hwnd, LBN_SELCHANGE);
      return result;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
      notify_parent_command(hwnd, msg == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
      const LRESULT result = DefWindowProcW(hwnd, msg, wparam, lparam);
      if (msg == WM_SETFOCUS && IsWindow(hwnd)) focus_entered(data, list);
      return result;
    }
    default:
      if (is_input_message(msg)) return default_input(hwnd, msg, wparam, lparam);
      return DefWindowProcW(hwnd, msg, wparam, lparam);
  }
}

LRESULT CALLBACK list_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  const LRESULT result = list_message(hwnd, msg, wparam, lparam);
  // Whatever the program did to a list the keyboard is not in, and as the keyboard leaves.
  const bool program = msg >= LB_ADDSTRING && msg <= LB_MSGMAX;
  if (program || msg == WM_KILLFOCUS) {
    Window* w = window_from_handle(hwnd);
    auto* data = control_data<ListData>(hwnd);
    if (w && data && list_of(w)) park_caret(data, list_of(w));
  }
  return result;
}

}  // namespace

void register_listbox_class() { register_builtin_class(L"LISTBOX", list_proc, make_list); }

}  // namespace win32
