#!/usr/bin/env bash
# Every benchmark row in one run on two cores, ours beside the peers, then one table with
# each row's figure, its ratio to the peer, its spread and its goal.
#   bench/side_by_side.sh [BUILD_DIR]   (build by default; each bench's full output is kept,
#   and SIDE_BY_SIDE_FROM=that folder prints the table again from it)
set -u
build=$(cd "${1:-build}" && pwd)
out=$(mktemp -d /tmp/side_by_side.XXXXXX)
scratch="$out/scratch"
mkdir -p "$scratch"/{home,config,data,tmp} && mkdir -m 0700 "$scratch/run"
export QT_QPA_PLATFORM=offscreen HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" \
       XDG_DATA_HOME="$scratch/data" XDG_RUNTIME_DIR="$scratch/run" TMPDIR="$scratch/tmp"
unset DISPLAY WAYLAND_DISPLAY
run() {  # name, command...: one bench pinned to the two cores, its output kept
  local name=$1; shift
  echo "running $name" >&2
  taskset -c 0,1 "$@" >"$out/$name.txt" 2>"$out/$name.err" || echo "$name ended with $?" >&2
}
if [ -n "${SIDE_BY_SIDE_FROM:-}" ]; then  # the table again from an earlier run's outputs
  out=$SIDE_BY_SIDE_FROM
else
run idle "$build/bench/idle_bench" 20 3
run resume "$build/bench/output_resume_bench" 40
run tempo "$build/bench/tempo_processors_bench" "" 3 1
run start "$build/bench/start_bench" "$build/sorvelin" 5
run open "$build/bench/playlist_restore_bench"
run feed "$build/bench/feed_list_bench"
fi

row() { printf '%-38s %-44s %-26s %s\n' "$@"; }
echo
row "row" "ours: median [spread]" "ratio to peer" "goal"
# Idle: CPU and switches/s beside mpv's on the same SDL device, the ratio as CPU / switches.
awk -v goals="nothing loaded=2x mpv --idle;stopped=2x mpv --idle;paused=1x mpv paused;playing a FLAC=1.2x mpv playing" '
  BEGIN { n = split(goals, g, ";"); for (i = 1; i <= n; i++) { split(g[i], kv, "="); goal[kv[1]] = kv[2] } }
  function trim(s) { gsub(/^ +| +$/, "", s); return s }
  { job = trim(substr($0, 1, 16)); who = trim(substr($0, 18, 10)) }
  who == "sorvelin" { cpu[job] = trim(substr($0, 29, 26)); sw[job] = trim(substr($0, 56, 26)); r[job] = trim(substr($0, 83)) }
  who == "mpv" { mcpu[job] = trim(substr($0, 29, 26)); msw[job] = trim(substr($0, 56, 26)) }
  END { for (i = 1; i <= n; i++) { split(g[i], kv, "="); job = kv[1]; if (job in cpu)
    printf "%-38s %-44s %-26s %s\n", "idle " job " (CPU; sw/s)", cpu[job] "; " sw[job], r[job] " (mpv " mcpu[job] "; " msw[job] ")", "at most " goal[job] "\x27s CPU and wakeups" } }
' "$out/idle.txt"
sed -n 's/^\(short pause\|rest\) *first sound \(.*\); largest first sample \(.*\)$/\1|\2|\3/p' "$out/resume.txt" |
  while IFS='|' read -r name fig jump; do
    row "first sound after a $name" "$fig" "(no peer; first sample $jump)" "worst within 30 ms"
  done
awk '
  /^  (Speedy|Signalsmith) processor/ { who = $1; sub(/,$/, "", $6); fig[who] = $3 " s CPU " $6 }
  /^  (soundstretch|rubberband) / && !/x / { sub(/,$/, "", $5); peer[$1] = $1 " " $2 " s CPU " $5 }
  /x soundstretch.s CPU|x rubberband.s CPU/ && who != "" { sub(/^ +/, ""); ratio[who] = ratio[who] (ratio[who] ? "; " : "") $0 }
  /^  (SoundTouch processor|soundstretch|libsoundtouch|rubberband)/ { who = "" }
  END {
    printf "%-38s %-44s %-26s %s\n", "tempo +25 % pitch +2, Speedy", fig["Speedy"], ratio["Speedy"], "at most 1.2x soundstretch"
    printf "%-38s %-44s %-26s %s\n", "tempo +25 % pitch +2, Signalsmith", fig["Signalsmith"], ratio["Signalsmith"], "below 3.5x"
    printf "%-38s %-44s\n", "  the peers", peer["soundstretch"] "; " peer["rubberband"]
  }' "$out/tempo.txt"
awk '
  /^list on the command line|^list handed to the window/ {
    name = ($0 ~ /command line/) ? "list of 100,000 on the command line" : "list of 100,000 from a second start"
    split($0, p, /  (window|taken|sound) +/)
    printf "%-38s %-44s %-26s %s\n", name, "shown/taken " p[2] ", sound " p[3], "-", "both within 1 s" }
  /^start, file types off/ { off = substr($0, 37) }
  /^first start, file types on/ { on = substr($0, 37) }
  /^file types on \/ off/ { printf "%-38s %-44s %-26s %s\n", "first start, file types on vs off", "on " on ", off " off, $NF, "within 10 %" }
' "$out/start.txt"
held=$(sed -n 's/^Ctrl+O of the M3U: window held *wall *\([0-9.]*\) s.*/\1 s/p' "$out/open.txt")
playing=$(sed -n 's/^first entry \(.*playing\),.*/\1/p' "$out/open.txt")
row "list of 100,000 by Ctrl+O" "window held $held, first entry $playing then" "-" "within 1 s"
lines=$(sed -n "s/^making the lines, each handed on *wall *[0-9.]* s *cpu *\([0-9.]*\) s.*/\1 s CPU/p" "$out/feed.txt")
ratio=$(sed -n 's/^lines handed on \/ reading (cpu): \([0-9.]*\).*/\1x reading the feed/p' "$out/feed.txt")
row "feed of 100,000: episode lines" "$lines" "$ratio" "under 0.3 s CPU"
echo "(full outputs in $out)"
