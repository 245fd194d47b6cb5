#!/usr/bin/env bash
# The web build's frames, stepped under Node, against the desktop capture's: the whole
# show under seed 7, one frame every ten seconds (EVERY frames apart), each set against
# the other colour by colour. Fails when more than 0.01% of a frame's pixels differ.
# Usage: frames.sh ZORVANE_CAPTURE ZORVANE_FRAMES_JS ASSETS_DIR [EVERY]
set -euo pipefail
capture=$1 frames_js=$2 assets=$3 every=${4:-600}
"$capture" --seed 7 --every "$every" --assets "$assets" --raw |
  node "$frames_js" --seed 7 --every "$every" --assets "$assets" --compare /dev/stdin
