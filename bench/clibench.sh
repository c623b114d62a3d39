#!/usr/bin/env bash
# bldc-config-cli against the simulated drive at 115200 baud: each command's
# wall time beside the line time its frames need, and the tool's own share
# per transaction. Part of scripts/bench; run alone as
#   bench/clibench.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/timing.sh"
build=${1:?build folder}
cli=$build/src/app/bldc-config-cli
sim=$build/sim/bldc-drive-sim
baud=115200
runs=7

tmp=$(mktemp -d)
trap 'kill "$simpid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
start_sim --address 1
bus=(--port "$dev" --baud "$baud" --address 1)
"$cli" save "$tmp/drive.esp" "${bus[@]}" >/dev/null

# Median CPU time (user + system) of a command, in microseconds.
median_cpu_us() {
  local times=() i t
  for ((i = 0; i < runs; i++)); do
    t=$( { TIMEFORMAT='%3U %3S'; time "$@" >/dev/null; } 2>&1 | tail -n1 )
    times+=($(awk '{ printf "%d", ($1 + $2) * 1000000 }' <<<"$t"))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
read_line=$(line_us $((8 + 69)))                            # one read of 32 registers
load_line=$(( 24 * $(line_us 16) + read_line ))           # 24 writes and their echoes, one read back
scan_line=$(( 247 * $(line_us 8) + $(line_us 15) ))       # a request to each address, one answer

read_us=$(median_us "$cli" read "${bus[@]}")
load_us=$(median_us "$cli" load "$tmp/drive.esp" --verify "${bus[@]}")
t0=$(now_us)
"$cli" scan --port "$dev" --baud "$baud" >/dev/null
scan_us=$(( $(now_us) - t0 ))
scan_wait_ms=$(( (247 - 1) * ($(line_us 15) / 1000 + 20 + 16) ))

read_cpu=$(median_cpu_us "$cli" read "${bus[@]}")
load_cpu=$(median_cpu_us "$cli" load "$tmp/drive.esp" --verify "${bus[@]}")

# The process start-up cancels out: the read is one transaction, the load
# 25. Wall time beyond the line is the tool's own share; with a drive that
# answers at once it is within the noise of this shared machine.
own_us=$(( ((load_us - read_us) - (load_line - read_line)) / 24 ))
cpu_us=$(( (load_cpu - read_cpu) / 24 ))
# Two medians of whole processes differ by their start-ups' jitter too: a
# share below it reads as none.
own_text="$own_us us wall"
(( own_us < 0 )) && own_text="no measurable wall time ($own_us us)"

row() { printf '| %-48s | %10s | %10s | %-24s |\n' "$@"; }
echo
row "bldc-config-cli at $baud baud (median of $runs)" "wall ms" "line ms" "result"
row "---" "---" "---" "---"
row "read (process start-up, one transaction)" "$((read_us / 1000))" "$((read_line / 1000))" ""
row "load --verify of one drive (25 transactions)" "$((load_us / 1000))" "$((load_line / 1000))" \
    "own: $own_text, $cpu_us us CPU per transaction (target < 1000)"
row "scan of 247 addresses, one drive present" "$((scan_us / 1000))" "$((scan_line / 1000))" \
    "waits $scan_wait_ms ms: line + 20 + 16 ms per absent address"
