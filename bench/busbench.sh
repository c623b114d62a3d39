#!/usr/bin/env bash
# bldc-config-cli loading one parameter file into 32 drives with --verify:
# on one bus at 115200 baud, then on four such buses at once, each beside
# the line time of its frames. The simulated drives pace their replies at
# 115200 baud, so the line time is real. Part of scripts/bench; run alone as
#   bench/busbench.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/timing.sh"
build=${1:?build folder}
cli=$build/src/app/bldc-config-cli
sim=$build/sim/bldc-drive-sim
baud=115200
drives=32
buses=4
runs=5

tmp=$(mktemp -d)
pids=()
trap 'kill "${pids[@]}" 2>/dev/null || true; rm -rf "$tmp"' EXIT

# 32 simulated drives on each pty, started here rather than in a subshell
# so that the trap ends them.
devs=()
for ((b = 0; b < buses; b++)); do
  "$sim" --baud "$baud" --address "1-$drives" >"$tmp/sim.$b" &
  pids+=($!)
done
for ((b = 0; b < buses; b++)); do
  for _ in $(seq 50); do [[ -s $tmp/sim.$b ]] && break; sleep 0.1; done
  devs+=("$(head -n1 "$tmp/sim.$b")")
done
"$cli" save "$tmp/drive.esp" --port "${devs[0]}" --baud "$baud" --address 1 >/dev/null

# The requests of one more run, with the frame log on, to $tmp/sent (a
# retry shows there); the timed runs go without the log.
count_requests() {
  QT_LOGGING_RULES=bldc.frames.debug=true "$@" >/dev/null 2>"$tmp/err"
  grep -c 'bldc.frames: tx ' "$tmp/err" >"$tmp/sent" || true
}

# The frames of one drive's load --verify, request and answer bytes: the read
# of its variant word (8 + 7) before anything is written, 24 writes and
# their acknowledgements (8 + 8 each), the read of all 32 registers (8 + 69).
drive_bytes=$(( 8 + 7 + 24 * (8 + 8) + 8 + 69 ))
bus_line_us=$(line_us $(( drives * drive_bytes )))

one=()
for ((b = 0; b < 1; b++)); do one+=(--port "${devs[b]}@1-$drives"); done
all=()
for ((b = 0; b < buses; b++)); do all+=(--port "${devs[b]}@1-$drives"); done
one_us=$(median_us "$cli" load "$tmp/drive.esp" --verify --baud "$baud" "${one[@]}")
count_requests "$cli" load "$tmp/drive.esp" --verify --baud "$baud" "${one[@]}"
one_sent=$(<"$tmp/sent")
all_us=$(median_us "$cli" load "$tmp/drive.esp" --verify --baud "$baud" "${all[@]}")
count_requests "$cli" load "$tmp/drive.esp" --verify --baud "$baud" "${all[@]}"
all_sent=$(<"$tmp/sent")

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
row() { printf '| %-52s | %9s | %9s | %8s | %-30s |\n' "$@"; }
echo
row "load --verify of $drives drives at $baud baud (median of $runs)" "wall ms" "line ms" "requests" "result"
row "---" "---" "---" "---" "---"
row "one bus, $drives drives" "$(ms "$one_us")" "$(ms "$bus_line_us")" "$one_sent" \
    "$(ratio "$one_us" "$bus_line_us")× line time (goal ≤ 1.3×)"
row "$buses buses at once, $drives drives each" "$(ms "$all_us")" "$(ms "$bus_line_us")" "$all_sent" \
    "$(ratio "$all_us" "$one_us")× one bus's wall (goal ≤ 1.1×), $(ratio "$all_us" "$bus_line_us")× its line time"
