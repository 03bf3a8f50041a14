#!/bin/sh
# Removes what the last install from a build folder put in place: every file its
# manifest names, the folders it made (left as they are when something else is in them
# now) and the menus' file-type cache when it made that. A cache that was there before
# is brought up to date instead, as is one that entries installed since then rely on.
# What the install made is in its record, install_made.txt beside the manifest.
#
#   scripts/uninstall.sh [BUILD_FOLDER]      (default: build/ beside scripts/)
set -eu
build="${1:-$(dirname "$0")/../build}"
manifest="$build/install_manifest.txt"
record="$build/install_made.txt"
if [ ! -r "$manifest" ]; then
  echo "No install manifest in $build" >&2
  exit 1
fi
if [ ! -r "$record" ]; then
  echo "No record of what the install made in $build: folders are left, caches brought up to date" >&2
  record=/dev/null
fi

while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  rm -f -- "$file"
done < "$manifest"

recorded() { grep -Fxq -- "$1" "$record"; }

# A menu folder's cache that the install made goes, unless an entry that came after the
# install is there; any other is rebuilt for the entries left.
sed -n 's|^\(.*/applications\)/[^/]*$|\1|p' "$manifest" | sort -u | while IFS= read -r menus; do
  cache="$menus/mimeinfo.cache"
  [ -e "$cache" ] || continue
  keep=yes
  if recorded "cache $cache"; then
    keep=no
    for entry in "$menus"/*.desktop; do
      if [ -e "$entry" ] && ! recorded "entry $entry"; then keep=yes; fi
    done
  fi
  if [ "$keep" = no ]; then
    rm -f -- "$cache"
  elif ! update-desktop-database "$menus" 2> /dev/null; then
    echo "Not updated: $cache" >&2
  fi
done

# An icon theme's cache is never made by the install; one that is there is rebuilt.
sed -n 's|^\(.*/icons/[^/]*\)/.*$|\1|p' "$manifest" | sort -u | while IFS= read -r theme; do
  [ -e "$theme/icon-theme.cache" ] || continue
  if ! gtk-update-icon-cache -q -t -f "$theme" 2> /dev/null; then
    echo "Not updated: $theme/icon-theme.cache" >&2
  fi
done

# Deepest first, so that a folder's own folders have gone before it.
sed -n 's|^folder ||p' "$record" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | while IFS= read -r folder; do
  rmdir -- "$folder" 2> /dev/null || true
done
if [ "$record" != /dev/null ]; then rm -f -- "$record"; fi
