// The tray host on Qt's system tray: a StatusNotifierItem on the session bus when a
// host watches for them, else an XEmbed icon in a tray window. Activating the icon (a
// StatusNotifierItem's Activate, a click or double click on an XEmbed icon) is the
// icon's default action, which the window hears as a double click.
#include "platform/win32/win32_desktop_hosts.h"
#include "platform/win32/win32_internal.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>

#include <map>
#include <utility>

namespace win32 {
namespace {

QIcon icon_of(HICON) {
  // Every icon handle of ours stands for the program's icon: the application's own,
  // else the desktop's generic program icon.
  const QIcon own = QApplication::windowIcon();
  if (!own.isNull()) return own;
  return QIcon::fromTheme(QStringLiteral("application-x-executable"),
                          QApplication::style()->standardIcon(QStyle::SP_DesktopIcon));
}

UINT mouse_message_of(QSystemTrayIcon::ActivationReason reason) {
  switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
      return WM_LBUTTONDBLCLK;
    case QSystemTrayIcon::Context:
      return WM_RBUTTONUP;
    case QSystemTrayIcon::MiddleClick:
      return WM_MBUTTONUP;
    default:
      return 0;
  }
}

class QtTrayHost : public TrayHost {
 public:
  bool available() override { return QSystemTrayIcon::isSystemTrayAvailable(); }

  bool add(const TrayIconState& state) override {
    auto icon = std::make_unique<QSystemTrayIcon>();
    icon->setIcon(icon_of(state.icon));
    icon->setToolTip(to_qstring(state.tip));
    const HWND window = state.window;
    const UINT id = state.id;
    // Queued: the host's call returns before the program acts on it.
    QObject::connect(icon.get(), &QSystemTrayIcon::activated, icon.get(),
                     [window, id](QSystemTrayIcon::ActivationReason reason) {
                       if (const UINT message = mouse_message_of(reason)) tray_icon_event(window, id, message);
                     }, Qt::QueuedConnection);
    icon->show();
    if (!icon->isVisible()) return false;
    icons_[{window, id}] = std::move(icon);
    return true;
  }

  void update(const TrayIconState& state) override {
    const auto it = icons_.find({state.window, state.id});
    if (it == icons_.end()) return;
    it->second->setIcon(icon_of(state.icon));
    it->second->setToolTip(to_qstring(state.tip));
  }

  void remove(HWND window, UINT id) override { icons_.erase({window, id}); }

 private:
  std::map<std::pair<HWND, UINT>, std::unique_ptr<QSystemTrayIcon>> icons_;
};

}  // namespace

std::unique_ptr<TrayHost> make_qt_tray_host() { return std::make_unique<QtTrayHost>(); }

}  // namespace win32
