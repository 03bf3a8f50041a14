// The tray host on Qt's system tray: a StatusNotifierItem on the session bus when a
// host watches for them, else an XEmbed icon in a tray window. Activating the icon (a
// StatusNotifierItem's Activate, a click or double click on an XEmbed icon) is the
// icon's default action, which the window hears as a double click.
#include "platform/win32/win32_desktop_hosts.h"
#include "platform/win32/win32_internal.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QIcon>
#include <QStyle>
#include <QSystemTrayIcon>

#include <algorithm>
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

// How long the UI thread waits for the notification-area host, which answers in
// milliseconds: a close asked meanwhile still ends within its 2 s.
constexpr int kWatcherLimitMs = 750;

// A watcher that did not answer in time, by its unique name on the bus, and since when:
// not asked again for a while (minimising hides to the tray once more right after a hide
// that failed), then given another chance.
QString g_silent_watcher;
QElapsedTimer g_silent_since;
constexpr qint64 kSilentWatcherMemoryMs = 30000;

// Qt's tray reads the StatusNotifierWatcher with blocking calls of D-Bus's default
// time-out (25 s each: its interface, then whether a host is registered), on every check
// and every icon shown. The same questions are asked here first with a limit: a watcher
// that holds its name but does not answer them in time is no tray.
bool watcher_answers_in_time() {
  const QString watcher = QStringLiteral("org.kde.StatusNotifierWatcher");
  const QString path = QStringLiteral("/StatusNotifierWatcher");
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return true;  // Qt finds no bus either, at once
  QElapsedTimer clock;
  clock.start();
  const auto left = [&] { return std::max<int>(1, kWatcherLimitMs - int(clock.elapsed())); };
  QDBusMessage ask_owner = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("/org/freedesktop/DBus"),
                                                          QStringLiteral("org.freedesktop.DBus"),
                                                          QStringLiteral("GetNameOwner"));
  ask_owner << watcher;
  const QDBusMessage owner = bus.call(ask_owner, QDBus::Block, left());
  // Nobody holds the name (an error answer): Qt asks nobody, and shows an XEmbed icon
  // where it can. No answer at all: the bus itself is stuck.
  if (owner.type() == QDBusMessage::ErrorMessage)
    return owner.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NameHasNoOwner");
  if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().isEmpty()) return false;
  const QString unique = owner.arguments().first().toString();
  if (unique == g_silent_watcher && g_silent_since.isValid() && g_silent_since.elapsed() < kSilentWatcherMemoryMs)
    return false;
  QDBusMessage introspect = QDBusMessage::createMethodCall(unique, path,
                                                           QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                                           QStringLiteral("Introspect"));
  QDBusMessage host = QDBusMessage::createMethodCall(unique, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                     QStringLiteral("Get"));
  host << watcher << QStringLiteral("IsStatusNotifierHostRegistered");
  for (const QDBusMessage& question : {introspect, host}) {
    const QDBusMessage answer = bus.call(question, QDBus::Block, left());
    if (answer.type() == QDBusMessage::ErrorMessage &&
        (answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.NoReply") ||
         answer.errorName() == QStringLiteral("org.freedesktop.DBus.Error.Timeout"))) {
      g_silent_watcher = unique;
      g_silent_since.start();
      return false;
    }
    if (answer.type() != QDBusMessage::ReplyMessage && answer.type() != QDBusMessage::ErrorMessage) return false;
  }
  return true;
}

class QtTrayHost : public TrayHost {
 public:
  // Shell_NotifyIconW asks this right before every add.
  bool available() override { return watcher_answers_in_time() && QSystemTrayIcon::isSystemTrayAvailable(); }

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
