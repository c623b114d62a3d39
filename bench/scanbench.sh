#!/usr/bin/env bash
# A search for one drive of unknown settings (19200 8E1, address 7) over the
# nine listed rates, parities N and E, addresses 1..247: bldc-config-cli
# scan beside a bare libmodbus master walking the same order with the same
# wait per try, on the same simulated drive, in the same run. Part of
# scripts/bench; run alone as
#   bench/scanbench.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
cli=$build/src/app/bldc-config-cli
sim=$build/sim/bldc-drive-sim
ref=$build/bench/scanref
bauds=9600,19200,115200,38400,57600,4800,2400,1200,56000 # the tool's order of likelihood

tmp=$(mktemp -d)
trap 'kill "$simpid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
"$sim" --address 7 --drive-baud 19200 --drive-parity E >"$tmp/sim.out" &
simpid=$!
for _ in $(seq 50); do [[ -s $tmp/sim.out ]] && break; sleep 0.1; done
dev=$(head -n1 "$tmp/sim.out")

source "$(dirname "$0")/timing.sh"
lines=$(tr ',' '\n' <<<"$bauds" | awk '{ printf "%s%s:N,%s:E", (NR > 1 ? "," : ""), $1, $1 }')

t0=$(now_us)
found=$("$cli" scan --port "$dev" --bauds "$bauds" --parities N,E --first)
tool_ms=$(( ($(now_us) - t0) / 1000 ))
ref_out=$("$ref" "$dev" "$lines" 1 247)
get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$ref_out"; }
ref_ms=$(get elapsed_ms)
tries=$(get tries)

# What the tries before the drive's wait by themselves: a pty does not keep
# the parity flag, so the drive answers at the first 19200 line tried.
wait_ms() { echo $(( (15 * $2 * 1000 + $1 - 1) / $1 + 20 + 16 )); } # BAUD BITS: the tool's wait per try
before=$((tries - 1))
nominal_ms=$(( 247 * $(wait_ms 9600 10) + 247 * $(wait_ms 9600 11) + (before - 494) * $(wait_ms 19200 10) ))

row() { printf '| %-52s | %10s | %10s | %-30s |\n' "$@"; }
echo
row "search for 19200 8E1 address 7 (9 rates x N,E x 1..247)" "tool ms" "libmodbus" "result"
row "---" "---" "---" "---"
row "found at the ${tries}th try" "$tool_ms" "$ref_ms" \
    "ratio $(awk -v a="$tool_ms" -v b="$ref_ms" 'BEGIN { printf "%.2f", a / b }') to libmodbus"
row "the waits of the $((tries - 1)) tries before it" "$nominal_ms" "" \
    "ratio $(awk -v a="$tool_ms" -v b="$nominal_ms" 'BEGIN { printf "%.2f", a / b }') (1.2)"
echo
echo "tool: ${found:-found nothing}"
