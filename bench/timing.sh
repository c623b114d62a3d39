# Sourced by the command-line benchmarks: wall time of whole processes.

now_us() { echo $(( $(date +%s%N) / 1000 )); }

# Median wall time of a command over $runs runs, in microseconds.
median_us() {
  local times=() t0 i
  for ((i = 0; i < runs; i++)); do
    t0=$(now_us)
    "$@" >/dev/null
    times+=($(( $(now_us) - t0 )))
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(( (runs + 1) / 2 ))p"
}

# Line time in microseconds of so many bytes at 10 bits each.
line_us() { echo $(( $1 * 10 * 1000000 / baud )); }

ms() { awk -v u="$1" 'BEGIN { printf "%.1f", u / 1000 }'; }

# Starts the simulated drive at $baud with the options given, in $tmp; sets
# simpid, and dev to its pty once it has printed it.
start_sim() {
  "$sim" --baud "$baud" "$@" >"$tmp/sim.out" &
  simpid=$!
  for _ in $(seq 50); do [[ -s $tmp/sim.out ]] && break; sleep 0.1; done
  dev=$(head -n1 "$tmp/sim.out")
}
