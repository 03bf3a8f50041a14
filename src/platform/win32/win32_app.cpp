// Starting the layer: the Qt application, the C numeric locale, the built-in window
// classes; then the program's own entry.
#include "platform/win32/win32_input.h"
#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_system.h"

#include <QApplication>

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace win32 {
namespace {
int g_qt_argc = 0;
std::vector<char*> g_qt_argv;

bool is_set(const char* value) { return value && *value; }

bool has_platform_argument(int argc, char** argv) {
  for (int i = 1; i < argc; ++i)
    if (argv[i] && (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0 ||
                    std::strncmp(argv[i], "-platform=", 10) == 0))
      return true;
  return false;
}

// What Qt says while it starts its platform, held back: when no platform can start
// (no display), Qt's page of text and its abort (a core dump) become one line and exit
// code 1; otherwise every message goes on as it came.
struct HeldMessage {
  QtMsgType type;
  std::string category, file, function;
  int line;
  QString text;
};
QtMessageHandler g_passed_handler = nullptr;
std::vector<HeldMessage> g_held_messages;

void hold_start_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtFatalMsg) {
    // The first warning names the cause ("could not connect to display :0").
    QString cause = text.section(QLatin1Char('\n'), 0, 0);
    for (const HeldMessage& m : g_held_messages)
      if (m.type == QtWarningMsg) {
        cause = m.text.section(QLatin1Char('\n'), 0, 0);
        break;
      }
    const std::string line = "sorvelin: cannot start without a display: " + cause.trimmed().toStdString() + "\n";
    (void)!write(STDERR_FILENO, line.data(), line.size());
    _exit(1);
  }
  g_held_messages.push_back({type, context.category ? context.category : "", context.file ? context.file : "",
                             context.function ? context.function : "", context.line, text});
}

void pass_held_messages() {
  qInstallMessageHandler(g_passed_handler);
  for (const HeldMessage& m : g_held_messages) {
    const QMessageLogContext context(m.file.empty() ? nullptr : m.file.c_str(), m.line,
                                     m.function.empty() ? nullptr : m.function.c_str(),
                                     m.category.empty() ? nullptr : m.category.c_str());
    g_passed_handler(m.type, context, m.text);
  }
  g_held_messages.clear();
}

// Windows destroyed while no message loop turned (the main window at WM_QUIT, a test's
// last window) still wait for their deletion. At exit Qt 6.8 deletes them itself, from
// the UI thread's end, when the program and the layer around them are partly gone: they
// are deleted here first. Made after Qt's own thread data, so destroyed before it.
struct PendingDeletionsAtExit {
  ~PendingDeletionsAtExit() {
    if (!QCoreApplication::instance()) return;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    collect_dead_windows();
  }
};

}  // namespace

std::string platform_for_session(const char* chosen_platform, const char* wayland_display,
                                 const char* session_type, const char* x_display,
                                 bool platform_argument) {
  if (is_set(chosen_platform) || platform_argument || !is_set(x_display)) return {};
  const bool wayland = is_set(wayland_display) || (session_type && std::strcmp(session_type, "wayland") == 0);
  return wayland ? "xcb" : std::string();
}

void start_layer(int& argc, char** argv) {
  if (QApplication::instance()) return;
  // The program sees its arguments as given, before Qt takes out the ones it knows.
  set_process_arguments(argc, argv);
  g_qt_argc = argc;
  g_qt_argv.assign(argv, argv + argc);
  // Asked of Qt alone, so that programs we start keep the session's own choice.
  static std::string platform_option = "-platform", platform;
  platform = platform_for_session(std::getenv("QT_QPA_PLATFORM"), std::getenv("WAYLAND_DISPLAY"),
                                  std::getenv("XDG_SESSION_TYPE"), std::getenv("DISPLAY"),
                                  has_platform_argument(argc, argv));
  if (!platform.empty()) {
    g_qt_argv.push_back(platform_option.data());
    g_qt_argv.push_back(platform.data());
    g_qt_argc += 2;
  }
  g_qt_argv.push_back(nullptr);
  g_passed_handler = qInstallMessageHandler(hold_start_message);
  new QApplication(g_qt_argc, g_qt_argv.data());  // lives for the whole process
  pass_held_messages();
  QApplication::setQuitOnLastWindowClosed(false);
  install_accessibility_filter();
  // Numbers are written and read the C way whatever the user's locale.
  std::setlocale(LC_NUMERIC, "C");
  mark_ui_thread();
  static thread_local PendingDeletionsAtExit pending_deletions;
  (void)pending_deletions;
  install_input_filter();
  install_activation_focus();
  load_ui_language();
  register_standard_controls();
  register_common_controls();
}

}  // namespace win32

int win32_run_program(int argc, char** argv, WinMainProc win_main) {
  win32::start_layer(argc, argv);
  // wWinMain gets the command line without the program's own name.
  std::wstring line = GetCommandLineW();
  size_t i = 0;
  if (!line.empty() && line[0] == L'"') {
    i = line.find(L'"', 1);
    i = i == std::wstring::npos ? line.size() : i + 1;
  } else {
    while (i < line.size() && line[i] != L' ' && line[i] != L'\t') ++i;
  }
  while (i < line.size() && (line[i] == L' ' || line[i] == L'\t')) ++i;
  std::wstring tail = line.substr(i);
  return win_main(GetModuleHandleW(nullptr), nullptr, tail.data(), SW_SHOWDEFAULT);
}
