// A control's new description as the desktop's accessibility bus carries it. Qt's bridge
// sends the object in place of the text with the change, and a screen reader that
// speaks the text fails on it: the text is sent here instead, on the bridge's own
// connection and under the path it gives the object, so that it comes from the object.
#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantMap>

namespace win32 {

void tell_description(QWidget* widget) {
  if (!widget || !QAccessible::isActive()) return;
  const QDBusConnection bus(QStringLiteral("a11y"));  // the name Qt's bridge gives it
  if (!bus.isConnected()) return;
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
  if (!iface || !iface->isValid()) return;
  const QString path = QStringLiteral("/org/a11y/atspi/accessible/") + QString::number(QAccessible::uniqueId(iface));
  QDBusMessage change =
      QDBusMessage::createSignal(path, QStringLiteral("org.a11y.atspi.Event.Object"), QStringLiteral("PropertyChange"));
  change << QStringLiteral("accessible-description") << 0 << 0
         << QVariant::fromValue(QDBusVariant(iface->text(QAccessible::Description))) << QVariantMap();
  bus.send(change);
}

}  // namespace win32
