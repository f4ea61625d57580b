#!/usr/bin/env bash
# Installs every Debian package the project needs to build, test, benchmark and run its demo.
# Idempotent: when everything is present it changes nothing and touches no network.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git clang-format clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libssl-dev libsodium-dev libcli11-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # The ONVIF client: XML (pugixml) and HTTP (libcurl).
  libpugixml-dev libcurl4-openssl-dev
  xvfb xauth x11-utils
  iproute2 procps
  # Fonts: the window's title and header ask for Arial, which Liberation Sans replaces with the same
  # metrics; a CJK face for the Chinese language files and recorder names.
  fonts-dejavu-core fonts-wqy-microhei fonts-liberation2
  # msgfmt checks the language files in the test suite.
  gettext
  # make_art.py redraws the artwork (the test suite checks the committed images against it).
  python3
  # Installation: the desktop entry and the AppStream metainfo are validated by the test suite;
  # cpack -G DEB takes the package's dependencies from dpkg-shlibdeps.
  desktop-file-utils appstream dpkg-dev file
  # Driving the window under Xvfb by hand (xdotool) and capturing the display (xwd).
  xdotool x11-apps
  # The ONVIF test against a third-party client: Node.js runs the npm package "onvif".
  nodejs
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# npm: Debian's package, unless the installed Node.js brings its own (a Node.js build that ships npm
# conflicts with Debian's npm package).
if ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if ((${#missing[@]} == 0)); then
  exit 0
fi

SUDO=""
if [[ $(id -u) -ne 0 ]]; then
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
