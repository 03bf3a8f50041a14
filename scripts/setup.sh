#!/usr/bin/env bash
# Installs every Debian package that building, testing and running Sorvelin need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config git
  # window layer
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libqt6test6 libgl-dev
  # the texts of Qt's own dialogs and buttons in the interface language
  qt6-translations-l10n
  # opening documents and web pages with the desktop's program (ShellExecuteW)
  xdg-utils
  # file types for the user: the MIME and desktop-entry indexes rebuilt after a change,
  # the lists of defaults read as the desktop reads them (GLib's key files)
  shared-mime-info desktop-file-utils libglib2.0-dev
  # audio library
  libavformat-dev libavcodec-dev libavutil-dev libswresample-dev
  libsdl2-dev libsoundtouch-dev libfluidsynth-dev fluid-soundfont-gm
  libmp3lame-dev libvorbis-dev libflac-dev
  # processing kits
  libsonic-dev libkissfft-dev libmysofa-dev
  # the measured HRTF set the 3D-audio kit renders with
  libopenal-data
  # data, network, speech, video
  libsqlite3-dev libcurl4-openssl-dev libspeechd-dev libmpv-dev
  # the certificate authorities curl checks every HTTPS server against (a minimal system
  # has none, and every HTTPS request then fails before it is sent)
  ca-certificates
  # the program's own update: its archive read before it is unpacked (tar, xz, python3's zipfile)
  libarchive-dev xz-utils python3
  # secret store for the settings' API key
  libsecret-1-dev
  # tests
  libgtest-dev libgmock-dev libcpp-httplib-dev ffmpeg sqlite3 xvfb xauth x11-utils
  # the tests' own TLS servers and their CA
  libssl-dev
  # the tempo benchmark sets our processors against these two programs
  soundstretch rubberband-cli
  # the video under a real X server: drawn by the software renderer, clicked and keyed
  libgl1-mesa-dri xdotool
  # full screen under a real window manager, and the real program on a desktop of its own:
  # the accessibility bus read through libatspi, keys typed through XTest
  openbox at-spi2-core libatspi2.0-dev libdbus-1-dev libx11-dev libxtst-dev
  # a private D-Bus session with a secret service, a French locale made on the fly
  dbus-daemon gnome-keyring locales
  # the installed copy: its menu entry checked, indexed and launched as a desktop does,
  # against the system's MIME database; an icon theme's cache rebuilt at its uninstall
  desktop-file-utils libglib2.0-bin shared-mime-info gtk-update-icon-cache
  # global hot keys: key grabs over Qt's own X connection; the test desktop's keyboard
  # map set so that Ctrl+Alt+F-keys reach programs
  libxcb1-dev x11-xkb-utils
  # an XEmbed notification area for the tray tests
  trayer
  # the media controls driven and read over the bus
  playerctl
  # the speech daemon: the suite speaks to a real one where it is present, as on a
  # user's desktop, on a socket and with a configuration of its own
  speech-dispatcher
  # the screen reader our users run, started on the test desktop and its speech read back
  orca
  # the idle and playback benchmarks set the program beside this player
  mpv
  # time zones: the scheduler keeps its clock time across daylight-saving changes
  tzdata
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
