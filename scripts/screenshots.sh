#!/usr/bin/env bash
# The user guide's screenshots: the window installed into a scratch prefix, searching a simulated
# LAN of 60 devices on loopback, in English and in Chinese, once under the offscreen platform (the
# window's own rendering, its cut corners transparent) and once on an X server (Xvfb, what the
# display shows). Writes docs/images/window-{en,zh-cn}-{offscreen,xvfb}.png, and
# docs/images/window-onvif.png: a small mixed site with the ONVIF devices switched on.
#
#   scripts/screenshots.sh            # uses the build folder "build" (built if needed)
#
# Everything stays on loopback: the simulator's devices live on 127.x.y.z and the program is
# started with --scope loopback.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

./scripts/install-deps.sh
if [[ ! -f build/CMakeCache.txt ]]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build -j2 --target vlassistant vlassistant-cli vla-sim vla-mkimage vla_lang_files

work=$(mktemp -d)
sim_pid=""
cleanup() {
  if [[ -n "$sim_pid" ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

cmake --install build --prefix "$work/prefix" >/dev/null
bin="$work/prefix/bin"
export VLA_SEARCH_SCOPE=loopback
export VLA_PORT_BASE="${VLA_PORT_BASE:-27600}"

"$bin/vla-sim" --demo --port-base "$VLA_PORT_BASE" --ready-file "$work/ready" >"$work/sim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 300); do
  [[ -s "$work/ready" ]] && break
  sleep 0.1
done
[[ -s "$work/ready" ]] || { echo "the simulator did not get ready" >&2; cat "$work/sim.log" >&2; exit 1; }

mkdir -p docs/images
for lang in en zh-cn; do
  echo "$lang" >"$work/prefix/etc/vlassistant/lang.ini"
  QT_QPA_PLATFORM=offscreen timeout 120 "$bin/vlassistant" --scope loopback \
    --screenshot "$root/docs/images/window-$lang-offscreen.png" 2>/dev/null
  timeout 120 xvfb-run -a -s "-screen 0 1280x720x24" "$bin/vlassistant" --scope loopback \
    --screenshot "$root/docs/images/window-$lang-xvfb.png" 2>/dev/null
  echo "docs/images/window-$lang-offscreen.png docs/images/window-$lang-xvfb.png"
done

# A small mixed site with ONVIF cameras of other makers, the window started with the switch on.
cat >"$work/site.scn" <<'SCN'
set reply_delay_max=100
decoder ip=127.21.0.11 kind=camera name=IPCamera version=V2.3.1
decoder ip=127.21.0.12 kind=camera name=IPCamera version=V2.3.1 onvif=1
nvr ip=127.21.0.20 name="Warehouse NVR" channels=16 version=R4.1.7
camera ip=127.21.0.30 type=AHD
onvif ip=127.21.0.41 maker="Axiom Vision" hardware="AV-2040 Dome" version=5.4.0 password=""
onvif ip=127.21.0.42 maker="Northwind Optics" hardware="NW-IPC 500" version=2.8.11 password="" wireless=1
onvif ip=127.21.0.43 maker="Kestrel Security" hardware="KS-NVR 16" version=1.9.2 password="" onvif=legacy
SCN
site_base=$((VLA_PORT_BASE + 16))
"$bin/vla-sim" --scenario "$work/site.scn" --port-base "$site_base" --ready-file "$work/site-ready" \
  >"$work/site.log" 2>&1 &
site_pid=$!
for _ in $(seq 300); do
  [[ -s "$work/site-ready" ]] && break
  sleep 0.1
done
echo en >"$work/prefix/etc/vlassistant/lang.ini"
QT_QPA_PLATFORM=offscreen VLA_PORT_BASE="$site_base" timeout 120 "$bin/vlassistant" --scope loopback --onvif \
  --screenshot "$root/docs/images/window-onvif.png" 2>/dev/null
kill "$site_pid" 2>/dev/null || true
wait "$site_pid" 2>/dev/null || true
echo "docs/images/window-onvif.png"
