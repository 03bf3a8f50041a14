// The layer's work-arounds of Qt's faults are each checked on some Qt releases only; on
// another, or where what one relies on is missing, Qt's own behaviour is kept, and this
// is said once per work-around.
#include "platform/win32/win32_internal.h"

#include <QLoggingCategory>
#include <QSet>
#include <QString>
#include <QVersionNumber>
#include <QtGlobal>

namespace win32 {
namespace {

Q_LOGGING_CATEGORY(g_qt_faults, "sorvelin.accessibility")

}  // namespace

bool running_qt_between(int first_minor, int last_minor) {
  const QVersionNumber running = QVersionNumber::fromString(QString::fromLatin1(qVersion()));
  return running.majorVersion() == 6 && running.minorVersion() >= first_minor && running.minorVersion() <= last_minor;
}

void note_qt_fallback(const char* work_around, const char* why, bool unexpected) {
  static QSet<QString> noted;
  const QString key = QString::fromLatin1(work_around);
  if (noted.contains(key)) return;
  noted.insert(key);
  if (unexpected)
    qCWarning(g_qt_faults, "%s: %s; Qt %s's own behaviour is kept", work_around, why, qVersion());
  else
    qCInfo(g_qt_faults, "%s: %s; Qt %s's own behaviour is kept", work_around, why, qVersion());
}

}  // namespace win32
