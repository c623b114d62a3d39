#!/usr/bin/env bash
# The 24-register download started from an idle window through "Load From
# File" and its file dialog, then with a screen reader listening: the
# window's value changes go over the accessibility bus (AT-SPI) to
# bench/a11ylistener.py, which reads each one back. Each against a bare
# libmodbus master's download in the same run, from idle where the tool's
# starts from the dialog; then the tool's time runs from its first request
# on the line to the last answer. Runs in a D-Bus
# session of its own. scripts/bench runs it; alone:
#   bench/a11ybench.sh BUILD_DIR [N]
set -euo pipefail
build=${1:?build folder}
n=${2:-50}
if [[ -z ${BLDC_A11Y_SESSION:-} ]]; then
  exec env BLDC_A11Y_SESSION=1 dbus-run-session -- "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
listener=
trap '[[ -n $listener ]] && kill "$listener" 2>/dev/null; rm -rf "$tmp"' EXIT

bench() { xvfb-run -a -s "-screen 0 1280x1024x24" "$build/bench/linkbench" download --shown --n "$n" "$@" 2>/dev/null; }
get() { awk -v k="$1" '$1 == k { print $2 }' <<<"$2"; }

# No assistive technology yet: Qt leaves accessibility off.
dialog_out=$(bench --from-file)

# Debian's own Python, which the python3-dbus and python3-gi packages serve.
/usr/bin/python3 "$here/a11ylistener.py" >"$tmp/listener.out" &
listener=$!
for _ in $(seq 100); do grep -q listening "$tmp/listener.out" && break; sleep 0.1; done
grep -q listening "$tmp/listener.out" || { echo "a11ybench: the listener did not start" >&2; exit 1; }
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
heard_out=$(bench)
heard_dialog_out=$(bench --from-file)
kill -TERM "$listener"
wait "$listener" || true
listener=
events=$(awk '$1 == "value_events" { print $2 }' "$tmp/listener.out")

row() { printf '| %-52s | %12s | %12s | %-18s |\n' "$@"; }
echo
row "download of 24 registers, window shown, median ms" "tool" "libmodbus" "result"
row "---" "---" "---" "---"
row "from idle, through Load From File's dialog" "$(get tool_median_ms "$dialog_out")" \
    "$(get ref_median_ms "$dialog_out")" "ratio $(get ratio "$dialog_out") (1.2)"
row "  file chosen to first request; paints within" "$(get chosen_to_first_median_ms "$dialog_out")" "" \
    "$(get paints_within_downloads "$dialog_out") paints"
row "screen reader listening, back to back" "$(get tool_median_ms "$heard_out")" \
    "$(get ref_median_ms "$heard_out")" "ratio $(get ratio "$heard_out") (1.2)"
row "screen reader listening, from idle through the dialog" "$(get tool_median_ms "$heard_dialog_out")" \
    "$(get ref_median_ms "$heard_dialog_out")" "ratio $(get ratio "$heard_dialog_out") (1.2)"
row "  value events the screen reader heard" "${events:-none}" "" "$((2 * n)) downloads"
