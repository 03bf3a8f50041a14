// MPRIS over QtDBus: the two interfaces of /org/mpris/MediaPlayer2 as adaptors of one
// object on a connection of our own, so that every start reads the bus address anew.
#include "platform/win32/win32_media_remote.h"

#include "platform/win32/win32_window.h"
#include "platform/win32/win32_messages.h"
#include "platform/win32/win32_owner_checks.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <unistd.h>

namespace {

const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");

struct Remote {
  QString connection_name;
  QString bus_name;
  QObject* root = nullptr;
  HWND window = nullptr;
  win32::MediaRemoteCommands commands;
  win32::MediaNowPlaying now;
  QString identity;
  QString desktop_entry;
  QString item_prefix;  // object paths of the items, below the player's own name
};

Remote* g_remote = nullptr;

void post(UINT command) {
  if (g_remote && g_remote->window && command) PostMessageW(g_remote->window, WM_COMMAND, command, 0);
}

QString playback_text(win32::MediaPlayback playback) {
  switch (playback) {
    case win32::MediaPlayback::playing: return QStringLiteral("Playing");
    case win32::MediaPlayback::paused: return QStringLiteral("Paused");
    default: return QStringLiteral("Stopped");
  }
}

// An empty map while nothing is loaded: every item has its id, and there is none.
QVariantMap metadata_of(const win32::MediaNowPlaying& now) {
  QVariantMap map;
  if (!g_remote || now.item == 0) return map;
  map.insert(QStringLiteral("mpris:trackid"),
             QVariant::fromValue(QDBusObjectPath(g_remote->item_prefix + QString::number(now.item))));
  if (now.length_us > 0) map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(now.length_us));
  if (!now.title.empty()) map.insert(QStringLiteral("xesam:title"), QString::fromStdWString(now.title));
  if (!now.artist.empty())
    map.insert(QStringLiteral("xesam:artist"), QStringList{QString::fromStdWString(now.artist)});
  return map;
}

// How long the UI thread waits for the bus to give or take back a name.
constexpr int kNameLimitMs = 1000;

// QDBusConnection's own registerService and unregisterService wait up to D-Bus's
// default time-out (25 s); these ask the bus the same with a limit. No answer in time is
// a failure.
bool request_name(const QDBusConnection& bus, const QString& name) {
  QDBusMessage request = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("RequestName"));
  request << name << 4u;  // DBUS_NAME_FLAG_DO_NOT_QUEUE: held by another, it is refused at once
  const QDBusMessage reply = bus.call(request, QDBus::Block, kNameLimitMs);
  // 1: the primary owner now; 4: already ours.
  if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
  const uint result = reply.arguments().first().toUInt();
  return result == 1 || result == 4;
}

void release_name(const QDBusConnection& bus, const QString& name) {
  QDBusMessage release = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("/org/freedesktop/DBus"),
                                                        QStringLiteral("org.freedesktop.DBus"),
                                                        QStringLiteral("ReleaseName"));
  release << name;
  // Leaving the bus gives the name back anyway: this only makes it go before that.
  bus.call(release, QDBus::Block, kNameLimitMs / 2);
}

// Letters, digits and '_' only, as an object path's element allows.
QString path_element(const QString& name) {
  QString out;
  for (QChar c : name) out += (c.isLetterOrNumber() && c.unicode() < 128) ? c : QChar('_');
  return out.isEmpty() ? QStringLiteral("player") : out;
}

}  // namespace

class MediaRootAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
  Q_PROPERTY(bool CanQuit READ no)
  Q_PROPERTY(bool CanRaise READ no)
  Q_PROPERTY(bool HasTrackList READ no)
  Q_PROPERTY(QString Identity READ identity)
  Q_PROPERTY(QString DesktopEntry READ desktop_entry)
  Q_PROPERTY(QStringList SupportedUriSchemes READ none)
  Q_PROPERTY(QStringList SupportedMimeTypes READ none)

 public:
  explicit MediaRootAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  bool no() const { return false; }
  QString identity() const { return g_remote ? g_remote->identity : QString(); }
  QString desktop_entry() const { return g_remote ? g_remote->desktop_entry : QString(); }
  QStringList none() const { return {}; }

 public slots:
  // CanRaise and CanQuit are false: both do nothing.
  void Raise() {}
  void Quit() {}
};

class MediaPlayerAdaptor : public QDBusAbstractAdaptor {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
  Q_PROPERTY(QString PlaybackStatus READ playback_status)
  Q_PROPERTY(double Rate READ rate)
  Q_PROPERTY(double MinimumRate READ rate)
  Q_PROPERTY(double MaximumRate READ rate)
  Q_PROPERTY(QVariantMap Metadata READ metadata)
  Q_PROPERTY(qlonglong Position READ position)
  Q_PROPERTY(bool CanGoNext READ yes)
  Q_PROPERTY(bool CanGoPrevious READ yes)
  Q_PROPERTY(bool CanPlay READ yes)
  Q_PROPERTY(bool CanPause READ yes)
  Q_PROPERTY(bool CanControl READ yes)
  Q_PROPERTY(bool CanSeek READ no)

 public:
  explicit MediaPlayerAdaptor(QObject* parent) : QDBusAbstractAdaptor(parent) {}
  QString playback_status() const { return playback_text(g_remote ? g_remote->now.playback : win32::MediaPlayback::stopped); }
  double rate() const { return 1.0; }
  QVariantMap metadata() const { return g_remote ? metadata_of(g_remote->now) : QVariantMap(); }
  qlonglong position() const { return g_remote ? static_cast<qlonglong>(g_remote->now.position_us) : 0; }
  bool yes() const { return true; }
  bool no() const { return false; }

 public slots:
  void PlayPause() { post(g_remote ? g_remote->commands.play_pause : 0); }
  void Play() { post(g_remote ? g_remote->commands.play : 0); }
  void Pause() { post(g_remote ? g_remote->commands.pause : 0); }
  void Stop() { post(g_remote ? g_remote->commands.stop : 0); }
  void Previous() { post(g_remote ? g_remote->commands.previous : 0); }
  void Next() { post(g_remote ? g_remote->commands.next : 0); }
  // CanSeek is false, and no addresses are taken: these do nothing.
  void Seek(qlonglong) {}
  void SetPosition(const QDBusObjectPath&, qlonglong) {}
  void OpenUri(const QString&) {}

 signals:
  void Seeked(qlonglong position);
};

namespace win32 {

bool media_remote_start(HWND window, const std::wstring& name, const std::wstring& identity,
                        const std::wstring& desktop_entry, const MediaRemoteCommands& commands) {
  SORVELIN_EXPECT_UI_THREAD();
  media_remote_stop();
  static int connections = 0;
  const QString connection_name = QStringLiteral("sorvelin-win32-media-remote-%1").arg(++connections);
  QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, connection_name);
  if (!bus.isConnected()) {
    QDBusConnection::disconnectFromBus(connection_name);
    return false;
  }
  auto* remote = new Remote;
  remote->connection_name = connection_name;
  remote->window = window;
  remote->commands = commands;
  remote->identity = QString::fromStdWString(identity);
  remote->desktop_entry = QString::fromStdWString(desktop_entry);
  remote->item_prefix = QStringLiteral("/") + path_element(QString::fromStdWString(name)) + QStringLiteral("/item/");
  remote->root = new QObject;
  new MediaRootAdaptor(remote->root);
  new MediaPlayerAdaptor(remote->root);
  g_remote = remote;
  const QString base = QStringLiteral("org.mpris.MediaPlayer2.") + QString::fromStdWString(name);
  if (!bus.registerObject(kObjectPath, remote->root, QDBusConnection::ExportAdaptors)) {
    media_remote_stop();
    return false;
  }
  // Another instance holds the plain name: this one goes by its process id.
  for (const QString& bus_name : {base, base + QStringLiteral(".instance") + QString::number(getpid())}) {
    if (request_name(bus, bus_name)) {
      remote->bus_name = bus_name;
      return true;
    }
  }
  media_remote_stop();
  return false;
}

void media_remote_update(const MediaNowPlaying& now) {
  if (!g_remote) return;
  const MediaNowPlaying before = g_remote->now;
  g_remote->now = now;
  QVariantMap changed;
  if (now.playback != before.playback) changed.insert(QStringLiteral("PlaybackStatus"), playback_text(now.playback));
  if (now.item != before.item || now.title != before.title || now.artist != before.artist ||
      now.length_us != before.length_us)
    changed.insert(QStringLiteral("Metadata"), metadata_of(now));
  if (changed.isEmpty()) return;
  QDBusMessage signal = QDBusMessage::createSignal(kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                   QStringLiteral("PropertiesChanged"));
  signal << kPlayerInterface << changed << QStringList();
  QDBusConnection(g_remote->connection_name).send(signal);
}

void media_remote_stop() {
  Remote* remote = g_remote;
  if (!remote) return;
  g_remote = nullptr;
  {
    QDBusConnection bus(remote->connection_name);
    if (!remote->bus_name.isEmpty()) release_name(bus, remote->bus_name);
    bus.unregisterObject(kObjectPath);
  }
  QDBusConnection::disconnectFromBus(remote->connection_name);
  delete remote->root;
  delete remote;
}

std::wstring media_remote_bus_name() { return g_remote ? g_remote->bus_name.toStdWString() : std::wstring(); }

}  // namespace win32

#include "win32_media_remote.moc"
