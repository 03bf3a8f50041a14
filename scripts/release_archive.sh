#!/usr/bin/env bash
# Makes the release archive of a portable copy: the launcher a user starts (sorvelin),
# the program beside it (sorvelin-bin), its lib/ folder and the readme, in one folder,
# as sorvelin-VERSION-linux-MACHINE.tar.gz in OUTPUT_DIR. The two executables travel
# together: an update replaces both.
#   scripts/release_archive.sh LAUNCHER PROGRAM BUILD_DIR VERSION OUTPUT_DIR
# A portable copy keeps its settings beside the program, so the archive never holds
# installed.txt (nor any settings, database or downloads of the build folder).
set -euo pipefail

launcher=$1 program=$2 build_dir=$3 version=$4 output_dir=$5
machine=$(uname -m)
case "$machine" in
  x86_64 | amd64) machine=x86_64 ;;
  aarch64 | arm64) machine=aarch64 ;;
esac
name="sorvelin-$version-linux-$machine"

staging=$(mktemp -d)
trap 'rm -rf -- "$staging"' EXIT
mkdir -p -- "$staging/$name/lib" "$staging/$name/docs"
cp -- "$launcher" "$staging/$name/sorvelin"
cp -- "$program" "$staging/$name/sorvelin-bin"
chmod 0755 -- "$staging/$name/sorvelin" "$staging/$name/sorvelin-bin"
# Debug information stays with the build; users get the program.
strip --strip-debug -- "$staging/$name/sorvelin" "$staging/$name/sorvelin-bin"
cp -R -- "$build_dir/lib/." "$staging/$name/lib/"
cp -- "$build_dir/docs/readme.txt" "$staging/$name/docs/readme.txt"
if [ -e "$staging/$name/installed.txt" ]; then
  echo "release_archive.sh: installed.txt has no place in a portable copy" >&2
  exit 1
fi

mkdir -p -- "$output_dir"
tar --sort=name --owner=0 --group=0 --numeric-owner -C "$staging" -czf "$output_dir/$name.tar.gz.part" -- "$name"
mv -f -- "$output_dir/$name.tar.gz.part" "$output_dir/$name.tar.gz"
echo "$output_dir/$name.tar.gz"
