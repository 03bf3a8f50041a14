#!/usr/bin/env bash
# Sets up, builds and runs every test, without a display or a sound card: once as the
# player is built, once more (all but the shell's) under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
"$top/scripts/setup.sh"
# SORVELIN_JOBS limits the parallel jobs of the builds and the test runs on a shared machine.
jobs="${SORVELIN_JOBS:-$(nproc)}"

export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY
# Tests get a home of their own, so nothing of the user's is read or written.
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
       XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$TMPDIR"
mkdir -m 0700 -p "$XDG_RUNTIME_DIR"

# gold links the hundred-odd test programs about three times quicker than the default ld.
linker=()
if command -v ld.gold >/dev/null; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=gold -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=gold
          -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=gold)
fi

# build_and_test FOLDER [CMAKE OPTION...]
build_and_test() {
  local folder="$1"
  shift
  cmake -S "$top" -B "$folder" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${linker[@]}" "$@" >/dev/null
  cmake --build "$folder" -j "$jobs"
  # One test more than the jobs: many cases mostly wait (on the screen reader, servers,
  # children), and the others run beside them.
  ctest --test-dir "$folder" -j "$((jobs + 1))" --output-on-failure --timeout 300
}

# Without debug information: the objects compile and link quicker.
build_and_test "$top/build" -DSORVELIN_DEBUG_INFO=OFF

# Every test program but the shell's (test_app: windows, dialogs, commands; test_app_close:
# the timed ways out of the real program; test_desktop_orca: what the screen reader says
# of the windows and dialogs) again: the layers and subsystems, which read what comes
# from outside (files, feeds, server answers, other processes) and run the threads, the
# real program on a desktop, and the fuzz corpora replayed.
echo "The layers and subsystems again under AddressSanitizer and UndefinedBehaviorSanitizer"
(
  # Leaks are not checked: the libraries below us keep allocations until exit by design.
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  build_and_test "$top/build-sanitize" -DSORVELIN_SANITIZE=address,undefined "-DSORVELIN_SKIPPED_TESTS=test_app;test_app_close;test_desktop_orca"
)
