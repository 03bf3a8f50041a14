// Test readers for the common controls, and a recorder of the accessibility events Qt
// sends, so tests can tell what a screen reader would have been told.
#define QT_STATICPLUGIN  // the recorder is linked in, not loaded from a plugin folder
#include "platform/win32/win32_test.h"

#include "platform/win32/win32_internal.h"

#include <QAccessible>
#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QtPlugin>

namespace win32 {
namespace {

bool g_recording = false;
std::vector<AccessibilityEventRecord> g_events;

}  // namespace

class RecordingBridge : public QAccessibleBridge {
 public:
  void setRootObject(QAccessibleInterface*) override {}
  void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
    if (!g_recording) return;
    // Without a screen reader Qt skips the program's filter: the record is what a
    // reader would have been told.
    QObject* object = event->object();
    if (!QAccessible::isActive()) {
      if (accessibility_event_dropped(event)) return;
      object = accessibility_event_target(event);
    }
    QAccessibleInterface* iface = object && object != event->object() ? QAccessible::queryAccessibleInterface(object)
                                                                        : event->accessibleInterface();
    g_events.push_back({object, static_cast<int>(event->type()), event->child(),
                        iface ? iface->text(QAccessible::Name) : QString()});
  }
};

void record_accessibility_events(bool on) {
  g_recording = on;
  if (!on) g_events.clear();
}

std::vector<AccessibilityEventRecord> take_accessibility_events() {
  std::vector<AccessibilityEventRecord> events;
  events.swap(g_events);
  return events;
}

}  // namespace win32

class Win32RecordingBridgePlugin : public QAccessibleBridgePlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QAccessibleBridgeFactoryInterface_iid FILE "win32_test_commctrl.json")

 public:
  QAccessibleBridge* create(const QString&) override { return new win32::RecordingBridge; }
};

Q_IMPORT_PLUGIN(Win32RecordingBridgePlugin)

namespace win32_test {

std::wstring status_bar_text(HWND status_bar, int part) { return win32::status_bar_shown_text(status_bar, part); }

}  // namespace win32_test

#include "win32_test_commctrl.moc"
