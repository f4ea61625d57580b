#!/usr/bin/env bash
# Takes the user guide's upgrade screenshot on the offscreen platform, against the simulator on
# loopback, into docs/images/.
#   scripts/doc-screenshots.sh [build-dir]        (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
export VLA_SEARCH_SCOPE=loopback
export QT_QPA_PLATFORM=offscreen
cmake --build "$build" --target window_upgrade_e2e_test
VLA_DOC_SCREENSHOTS="$PWD/docs/images" "$build/bin/window_upgrade_e2e_test" --gtest_filter='*GuideScreenshot*'
echo "written: docs/images/upgrade-progress.png"
