// A control's new description as the desktop's accessibility bus carries it. Qt 6.4's
// AT-SPI bridge sends the change with the object's path where its text belongs, and a
// screen reader that speaks the text fails on it: the text is sent here instead, on the
// bridge's own connection and under the path it gives the object, so that it comes from
// the object. Both are the bridge's private names, checked before each use: where
// either is missing, or on a Qt this was not checked on, the caller lets Qt's own change
// through instead. Qt 6.8's bridge sends the text itself.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace win32 {
namespace {

constexpr const char* kWorkAround = "description change sent with its text";
constexpr const char* kBridgeConnection = "a11y";
constexpr const char* kObjectPaths = "/org/a11y/atspi/accessible/";

}  // namespace

bool tell_description(QWidget* widget) {
  if (!widget) return false;
  if (!running_qt_between(4, 4)) {
    note_qt_fallback(kWorkAround, "not checked on this Qt release", false);
    return false;
  }
  const QDBusConnection bus(QString::fromLatin1(kBridgeConnection));
  if (!bus.isConnected()) {
    note_qt_fallback(kWorkAround, "Qt's accessibility bridge has no connection of that name", true);
    return false;
  }
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (!iface || !iface->isValid()) return false;
  const QString path = QString::fromLatin1(kObjectPaths) + QString::number(QAccessible::uniqueId(iface));
  // The bridge serves every object's path from one object of its own there.
  if (!bus.objectRegisteredAt(path)) {
    note_qt_fallback(kWorkAround, "Qt's accessibility bridge serves no object at that path", true);
    return false;
  }
  QDBusMessage change =
      QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
  change << QStringLiteral("accessible-description") << 0 << 0
         << QVariant::fromValue(QDBusVariant(iface->text(QAccessible::Description))) << QVariantMap();
  return bus.send(change);
}

}  // namespace win32
