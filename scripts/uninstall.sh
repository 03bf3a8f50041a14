#!/bin/sh
# Removes what the last install from a build folder put in place: every file its
# manifest names, the menus' file-type cache of a folder left with no menu entry, and
# the folders left empty below the install's prefix (the prefix itself stays).
#
#   scripts/uninstall.sh [BUILD_FOLDER]      (default: build/ beside scripts/)
set -eu
build="${1:-$(dirname "$0")/../build}"
manifest="$build/install_manifest.txt"
if [ ! -r "$manifest" ]; then
  echo "No install manifest in $build" >&2
  exit 1
fi

# The prefix: the folder every installed file lies below.
prefix="$(awk -F/ '
  NF == 0 { next }
  !seen++ { n = NF - 1; for (i = 1; i <= n; i++) part[i] = $i; next }
  { m = NF - 1; if (m < n) n = m; for (i = 1; i <= n; i++) if ($i != part[i]) { n = i - 1; break } }
  END { out = ""; for (i = 2; i <= n; i++) out = out "/" part[i]; print out }
' "$manifest")"
if [ -z "$prefix" ]; then
  echo "The manifest names no files below one folder: $manifest" >&2
  exit 1
fi

folders="$(mktemp)"
trap 'rm -f "$folders"' EXIT
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  rm -f -- "$file"
  dirname -- "$file" >> "$folders"
done < "$manifest"

# A menu folder keeps its cache for the entries still in it, else loses it.
grep '/applications$' "$folders" | sort -u | while IFS= read -r menus; do
  [ -d "$menus" ] || continue
  if ls "$menus"/*.desktop > /dev/null 2>&1; then
    update-desktop-database "$menus" 2> /dev/null || true
  else
    rm -f -- "$menus/mimeinfo.cache"
  fi
done

# Deepest first, each folder and then its parents while they are empty.
sort -u "$folders" | awk '{ print length($0) "\t" $0 }' | sort -rn | cut -f2- | while IFS= read -r folder; do
  while [ "$folder" != "$prefix" ] && [ "${folder#"$prefix"/}" != "$folder" ]; do
    rmdir -- "$folder" 2> /dev/null || break
    folder="$(dirname -- "$folder")"
  done
done
