#!/usr/bin/env bash
# The speed step test's reads of the speeds (five registers, 8 bytes out and
# 15 back, one sent as the last is answered) at 115200 8N1 against the
# simulated drive: the samples a second reached beside the line-time limit.
# Run by scripts/bench; alone as
#   bench/stepbench.sh BUILD_DIR
set -euo pipefail
source "$(dirname "$0")/timing.sh"
build=${1:?build folder}
cli=$build/src/app/bldc-config-cli
sim=$build/sim/bldc-drive-sim
baud=115200

tmp=$(mktemp -d)
trap 'kill "$simpid" 2>/dev/null || true; rm -rf "$tmp"' EXIT
start_sim --address 1

# 23 bytes of 10 bits a sample: the most the line carries.
limit=$(awk -v u="$(line_us 23)" 'BEGIN { printf "%.0f", 1000000 / u }')
out=$("$cli" step --port "$dev" --baud "$baud" --address 1 --start 500 --target 1500 --hold 2000 --yes --json \
      2>"$tmp/err")
rate=$(sed -n 's/.*"samplesPerSecond": \([0-9.]*\), "restored".*/\1/p' <<<"$out")

row() { printf '| %-52s | %10s | %10s | %-30s |\n' "$@"; }
echo
row "step test at $baud 8N1 (2 s holds)" "tool" "line limit" "result"
row "---" "---" "---" "---"
row "reads of the speeds, samples a second" "${rate:-none}" "$limit" \
    "$(awk -v a="${rate:-0}" -v b="$limit" 'BEGIN { printf "%.0f %% of the line (target 150/s)", 100 * a / b }')"
