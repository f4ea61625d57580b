#!/usr/bin/env bash
# The demo: builds VLAssistant, starts the device simulator with a mixed LAN of 60 devices (20 of
# each library family) on loopback, and opens the window searching it. The simulator stops when
# the window closes.
#
# Without a display ($DISPLAY and $WAYLAND_DISPLAY both empty) the window runs offscreen instead:
# it waits for its first search, saves a screenshot and prints the file's path.
#
#   scripts/demo.sh                      # window on your display
#   scripts/demo.sh --onvif              # the ONVIF devices of the mixed site too (4 cameras of
#                                        # other makers; 2 of ours that also speak ONVIF show once)
#   DEMO_SCREENSHOT=/tmp/x.png scripts/demo.sh   # where the headless screenshot goes
#
# Everything stays on loopback: the simulator's devices live on 127.x.y.z and the program is
# started with --scope loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
window_args=(--scope loopback)
for arg in "$@"; do
  case "$arg" in
    --onvif) window_args+=(--onvif) ;;
    *) echo "demo.sh: unknown option $arg (--onvif)" >&2; exit 2 ;;
  esac
done

./scripts/install-deps.sh

echo "== building (Release, folder build) =="
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)" --target vlassistant vlassistant-cli vla-sim vla_lang_files

bin="$root/build/bin"
export VLA_SEARCH_SCOPE=loopback
export VLA_PORT_BASE="${VLA_PORT_BASE:-24000}"

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$sim_pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

echo "== starting the simulator (--demo, port base $VLA_PORT_BASE, loopback) =="
"$bin/vla-sim" --demo --port-base "$VLA_PORT_BASE" --ready-file "$work/ready" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 300); do
  [[ -s "$work/ready" ]] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "the simulator stopped early:" >&2
    cat "$work/sim.log" >&2
    exit 1
  fi
  sleep 0.1
done
if [[ ! -s "$work/ready" ]]; then
  echo "the simulator did not get ready within 30 seconds" >&2
  exit 1
fi

if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  shot="${DEMO_SCREENSHOT:-$root/build/main-window.png}"
  echo "No display found (DISPLAY and WAYLAND_DISPLAY are empty): running the window offscreen"
  echo "and saving a screenshot after its first search instead."
  QT_QPA_PLATFORM=offscreen timeout 120 "$bin/vlassistant" "${window_args[@]}" --screenshot "$shot"
  echo "Screenshot: $shot"
else
  echo "== opening the window (close it to end the demo) =="
  "$bin/vlassistant" "${window_args[@]}"
fi
