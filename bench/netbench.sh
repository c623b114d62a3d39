#!/usr/bin/env bash
# bldc-config-cli over the links drives sit behind, each beside the direct
# pty in the same run: ser2net's raw port (its defaults, Nagle's algorithm
# on), the simulated Modbus TCP gateway, an adapter that hands bytes over
# every 16 ms, and a scan over a link with a steady 20 ms round trip. Every
# figure also counts the requests sent, so a retry shows. Part of
# scripts/bench; run alone as
#   bench/netbench.sh BUILD_DIR
set -euo pipefail
build=${1:?build folder}
cli=$build/src/app/bldc-config-cli
sim=$build/sim/bldc-drive-sim
ser2net=$(command -v ser2net || echo /usr/sbin/ser2net)
baud=115200
runs=7

tmp=$(mktemp -d)
pids=()
# Processes started inside $(...) are recorded in a file: a subshell's
# variables die with it, and a process left running keeps a pipe open.
trap 'kill "${pids[@]}" $(cat "$tmp/pids" 2>/dev/null) 2>/dev/null || true; rm -rf "$tmp"' EXIT

# Starts the simulated drive with options; prints the name to open.
start_sim() {
  local out=$tmp/sim.$RANDOM
  "$sim" "$@" >"$out" &
  echo $! >>"$tmp/pids"
  for _ in $(seq 50); do [[ -s $out ]] && break; sleep 0.1; done
  head -n1 "$out"
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

now_us() { echo $(( $(date +%s%N) / 1000 )); }
# Median wall time of a command over $runs runs, in microseconds; the
# requests of the last run in $tmp/sent.
median_us() {
  local times=() t0 i
  for ((i = 0; i < runs; i++)); do
    t0=$(now_us)
    QT_LOGGING_RULES=bldc.frames.debug=true "$@" >/dev/null 2>"$tmp/err"
    times+=($(( $(now_us) - t0 )))
  done
  grep -c 'bldc.frames: tx ' "$tmp/err" >"$tmp/sent" || true
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}
line_us() { echo $(( $1 * 10 * 1000000 / baud )); }

direct=$(start_sim --baud "$baud")
"$cli" save "$tmp/drive.esp" --port "$direct" --baud "$baud" >/dev/null

tcpport=$(free_port)
cat >"$tmp/ser2net.yaml" <<YAML
connection: &drive
  accepter: tcp,127.0.0.1,$tcpport
  connector: serialdev,$direct,${baud}n81,local
YAML
"$ser2net" -n -d -c "$tmp/ser2net.yaml" -P "$tmp/ser2net.pid" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do (exec 3<>/dev/tcp/127.0.0.1/$tcpport) 2>/dev/null && break; sleep 0.1; done
gateway=$(start_sim --tcp 0)
bursty=$(start_sim --baud "$baud" --burst-ms 16)

declare -A wall sent
measure() { # key, then the command's bus options
  local key=$1; shift
  wall[$key.read]=$(median_us "$cli" read "$@"); sent[$key.read]=$(<"$tmp/sent")
  wall[$key.load]=$(median_us "$cli" load "$tmp/drive.esp" --verify "$@"); sent[$key.load]=$(<"$tmp/sent")
}
# The direct line last as well as first: the machine's load falls on both.
measure direct --port "$direct" --baud "$baud"
measure raw --port "tcp://127.0.0.1:$tcpport" --baud "$baud"
measure mbtcp --port "$gateway" --baud "$baud"
measure burst --port "$bursty" --baud "$baud"

# A scan over a link whose round trip is a steady 20 ms: the drive answers
# 20 ms late, and every absent address must wait no less.
slow=$(start_sim --baud "$baud" --delay-ms 20 --address 1)
t0=$(now_us)
QT_LOGGING_RULES=bldc.frames.debug=true "$cli" scan --port "$slow" --baud "$baud" >"$tmp/scan.out" 2>"$tmp/err"
scan_us=$(( $(now_us) - t0 ))
scan_sent=$(grep -c 'bldc.frames: tx ' "$tmp/err" || true)
scan_found=$(grep -c . "$tmp/scan.out" || true)
scan_goal_ms=$(( 247 * ($(line_us 15) + 20000 + 20000) / 1000 ))

# A gateway across a VPN: a relay 125 ms each way, give or take 20, in
# front of the simulated gateway; beside a bare libmodbus client through the
# same relay. Its requests are counted at the relay, so a write sent twice
# shows. Then a gateway that answers 0x0B for every absent unit, with the
# drive at unit 200: scan --first.
ref=$build/bench/gatewayref
vpn_runs=3
relay_port() { # upstream port, count file: starts the relay, prints its port
  local out=$tmp/relay.$RANDOM
  python3 "$(dirname "$0")/../tests/net/delayrelay.py" "$1" 125 20 "$2" mbap >"$out" &
  echo $! >>"$tmp/pids"
  for _ in $(seq 50); do [[ -s $out ]] && break; sleep 0.1; done
  head -n1 "$out"
}
vpn=$(relay_port "${gateway##*:}" "$tmp/vpn.count")
median_of() { printf '%s\n' "$@" | sort -n | sed -n "$(( ($# + 1) / 2 ))p"; }
declare -A vpn_tool vpn_ref vpn_sent
for what in read load; do
  tool_times=() ref_times=()
  for ((i = 0; i < vpn_runs; i++)); do
    before=$(cat "$tmp/vpn.count" 2>/dev/null || echo 0)
    t0=$(now_us)
    if [[ $what == read ]]; then
      "$cli" read --port "modbus-tcp://127.0.0.1:$vpn" --baud "$baud" >/dev/null
    else
      "$cli" load "$tmp/drive.esp" --verify --port "modbus-tcp://127.0.0.1:$vpn" --baud "$baud" >/dev/null
    fi
    tool_times+=($(( $(now_us) - t0 )))
    vpn_sent[$what]=$(( $(cat "$tmp/vpn.count") - before ))
    t0=$(now_us)
    "$ref" 127.0.0.1 "$vpn" 1 "$what" >/dev/null
    ref_times+=($(( $(now_us) - t0 )))
  done
  vpn_tool[$what]=$(median_of "${tool_times[@]}")
  vpn_ref[$what]=$(median_of "${ref_times[@]}")
done
far=$(start_sim --tcp 0 --address 200)
far_times=()
for ((i = 0; i < vpn_runs; i++)); do
  t0=$(now_us)
  "$cli" scan --first --port "$far" --baud "$baud" >"$tmp/far.out" 2>/dev/null
  far_times+=($(( $(now_us) - t0 )))
done
far_found=$(grep -c 'address 200' "$tmp/far.out" || true)

ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }
row() { printf '| %-44s | %9s | %9s | %8s | %-30s |\n' "$@"; }
echo
row "bldc-config-cli at $baud baud (median of $runs)" "wall ms" "direct ms" "requests" "result"
row "---" "---" "---" "---" "---"
for key in raw mbtcp burst; do
  case $key in
    raw) name="through ser2net's raw port (its defaults)" ;;
    mbtcp) name="through the Modbus TCP gateway" ;;
    burst) name="behind an adapter handing over every 16 ms" ;;
  esac
  for what in read load; do
    extra=$(( wall[$key.$what] - wall[direct.$what] ))
    retries=$(( sent[$key.$what] - sent[direct.$what] ))
    row "$what$([[ $what == load ]] && echo ' --verify') $name" "$(ms "${wall[$key.$what]}")" \
        "$(ms "${wall[direct.$what]}")" "${sent[$key.$what]}" "+$(ms "$extra") ms, $retries retries"
  done
done
row "scan of 247 addresses, 20 ms round trip, 1 drive" "$(ms "$scan_us")" "" "$scan_sent" \
    "$scan_found found; goal ≤ 1.2 × $scan_goal_ms ms"

echo
row "through a gateway 125 ms away, each way (median of $vpn_runs)" "tool ms" "libmodbus" "requests" "result"
row "---" "---" "---" "---" "---"
for what in read load; do
  ratio=$(awk -v a="${vpn_tool[$what]}" -v b="${vpn_ref[$what]}" 'BEGIN { printf "%.2f", a / b }')
  row "$what$([[ $what == load ]] && echo ' --verify')" "$(ms "${vpn_tool[$what]}")" "$(ms "${vpn_ref[$what]}")" \
      "${vpn_sent[$what]}" "ratio $ratio (goal ≤ 1.1)"
done
row "scan --first, gateway says 0x0B for units 1..199" "$(ms "$(median_of "${far_times[@]}")")" "" "" \
    "unit 200 found $far_found; goal < 500 ms"
