#!/usr/bin/env bash
# Figures of the web build in build-web/ (scripts/web-build.sh makes it): the page's size as is and
# compressed, its load time to the first frame and to the first press it takes against an empty WebGL
# page from the same server, the GPU's time at the menu against a page that clears its canvas every
# frame, and the phone-sized screenshots docs/screenshots/web-phone-landscape.png and web-phone-upright.png.
# Usage: scripts/web-measure.sh [RUNS]   (default 5 loads of each page)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh play web
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error) >&2
node tests/web/measure.mjs "${1:-5}" docs/screenshots
