#!/usr/bin/env bash
# The cost of a frame of each segment in the web build (wasm under Node) against the
# desktop build, both stepping the whole show under seed 7 without writing anything.
# Each side reports its mean processor time a frame per segment; the ratio is wasm over
# native. Build both first: `make web` and a release capture (`make bench` or
# `make release`). Usage: bench/wasm_frames.sh [ZORVANE_CAPTURE] [ZORVANE_FRAMES_JS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
capture=${1:-$root/build/bench/zorvane-capture}
frames_js=${2:-$root/build/web-build/zorvane-frames.js}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# Both print their table of segments on stderr when the run ends.
"$capture" --seed 7 --assets "$root/assets" > "$scratch/native" 2>&1
node "$frames_js" --seed 7 --assets "$root/assets" 2> "$scratch/wasm"

echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
awk 'FNR == 1 { file++ }
     $1 ~ /^([0-9]+|gap)$/ && NF >= 5 { ms[file, $1] = $5; if (file == 1) order[++n] = $1 }
     END {
       printf "%8s %8s %8s %7s\n", "segment", "native", "wasm", "ratio"
       for (i = 1; i <= n; i++) {
         s = order[i]; a = ms[1, s]; b = ms[2, s]
         printf "%8s %8.3f %8.3f %7s\n", s, a, b, (a > 0 ? sprintf("%.2f", b / a) : "-")
       }
     }' "$scratch/native" "$scratch/wasm"
