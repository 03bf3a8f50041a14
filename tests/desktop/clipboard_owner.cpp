// Copies files as a file manager does, on the X display it is started on:
//   desktop_clipboard_owner FILE...
// owns the CLIPBOARD selection with the files as text/uri-list (file:// URLs) and their
// paths as text/plain, one a line; prints "owned" once the X server gives it the
// selection, and serves it to whoever asks until it is killed or loses it. Exit 1 when
// it cannot own the selection, 2 without files.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <cstdio>

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QStringList files = app.arguments().mid(1);
  if (files.isEmpty()) return 2;
  QList<QUrl> urls;
  for (const QString& file : files) urls << QUrl::fromLocalFile(file);
  auto* mime = new QMimeData();
  mime->setUrls(urls);
  mime->setText(files.join(QLatin1Char('\n')));
  QClipboard* board = QGuiApplication::clipboard();
  board->setMimeData(mime, QClipboard::Clipboard);
  if (!board->ownsClipboard()) {
    std::fputs("not owned\n", stderr);
    return 1;
  }
  std::puts("owned");
  std::fflush(stdout);
  // Another copy ends a file manager's offer too.
  QObject::connect(board, &QClipboard::dataChanged, &app, [board] {
    if (!board->ownsClipboard()) QGuiApplication::exit(0);
  });
  return app.exec();
}
