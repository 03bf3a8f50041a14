// Context menus: TrackPopupMenu.
#include "platform/win32/win32_menu_internal.h"

#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"

#include <QElapsedTimer>
#include <QMenu>
#include <QTimer>



using namespace win32::menus;

// ---- context menus ----

namespace {

// The window that had the keyboard was just hidden (a tray icon's menu asked for right
// after hiding to it): the platform takes the activation away from the program a moment
// later, and Qt closes every popup when it does. A menu shown before that would vanish
// at once; it waits for it instead, briefly.
void let_pending_deactivation_come() {
  constexpr qint64 kLimitMs = 300;
  // The offscreen platform of tests deactivates at once, never later.
  static const bool deactivates_later = QGuiApplication::platformName() != QLatin1String("offscreen");
  if (!deactivates_later) return;
  const auto pending = [] {
    const QWindow* focus = QGuiApplication::focusWindow();
    return QGuiApplication::applicationState() == Qt::ApplicationActive && focus && !focus->isVisible();
  };
  if (!pending()) return;
  QElapsedTimer clock;
  clock.start();
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(int(kLimitMs));
  win32::run_modal_loop(nullptr, [&] { return !pending() || clock.elapsed() >= kLimitMs; });
}

}  // namespace

BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  {
    std::lock_guard lock(g_menu_lock);
    if (!find_menu(menu)) return FALSE;
  }
  if (!win32::on_ui_thread()) return FALSE;

  UINT chosen = 0;
  auto root = std::make_shared<Root>();
  root->owner = owner;
  root->menu = menu;
  root->flags = flags;
  root->choose = [&chosen](UINT id) { chosen = id; };
  QMenu* qmenu = make_qmenu(menu, nullptr, root);
  QPointer<QMenu> guard(qmenu);
  root->widget = qmenu;
  g_roots.push_back(root);

  // Built once beforehand so that its size is known for the alignment flags.
  sync_widget(qmenu, menu, root, 0);
  QSize size = qmenu->sizeHint();
  if (flags & TPM_RIGHTALIGN)
    x -= size.width();
  else if (flags & TPM_CENTERALIGN)
    x -= size.width() / 2;
  if (flags & TPM_BOTTOMALIGN)
    y -= size.height();
  else if (flags & TPM_VCENTERALIGN)
    y -= size.height() / 2;

  int answer = 0;
  bool answered = win32::take_popup_menu_answer(&answer);
  const HWND active_before = GetActiveWindow();
  if (!answered && !win32::unattended()) let_pending_deactivation_come();
  qmenu->popup(QPoint(x, y));  // aboutToShow: WM_INITMENUPOPUP, then the model's items

  std::vector<std::wstring> texts;
  for (const MenuItem& item : snapshot(menu)) texts.push_back(item.separator() ? L"" : item.text);
  win32::record_popup_menu(texts);

  const bool waited = !answered && !win32::unattended();
  if (!waited) {
    if (answered && answer && guard) {
      QAction* action = action_within(guard, static_cast<UINT>(answer));
      if (action && action->isEnabled()) action->trigger();
    }
    if (guard) guard->hide();
  } else {
    // Opened from the keyboard: its first item is where the keyboard is, as the
    // screen reader hears it.
    if (win32::last_input_was_key() && guard) {
      for (QAction* item : guard->actions()) {
        if (!item->isSeparator() && item->isEnabled() && item->isVisible()) {
          guard->setActiveAction(item);
          break;
        }
      }
    }
    win32::run_modal_loop(nullptr, [&] { return !guard || !guard->isVisible(); });
  }
  // A popup never takes the activation on Windows; where the platform left none after
  // it (offscreen), the window that had it gets it back, with its focus.
  QApplication::processEvents();  // the platform's own account of what is active now
  if (!GetActiveWindow() && active_before && IsWindow(active_before) && IsWindowVisible(active_before))
    SetActiveWindow(active_before);
  // The keyboard never left the window: tell the screen reader it is back there.
  if (waited) win32::announce_focus(QApplication::focusWidget());
  root->session = false;
  teardown(root);

  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  if (chosen && IsWindow(owner)) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) {
  return TrackPopupMenu(menu, flags, x, y, 0, owner, nullptr);
}
