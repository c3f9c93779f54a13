#!/usr/bin/env bash
# Regenerates the embedded character network from the fonts and the real
# character crops under ../shared/data, and writes
#   src/network/char_net_weights.cpp   the weight table the library carries
#   src/network/char_net_report.txt    its held-out figures
#
#   tools/train_char_net/regenerate.sh [BUILD_DIR]     (default: build-train)
#
# The trainer's defaults are the settings of the committed table and every
# random draw is seeded, so the same checkout and data give the same two
# files, byte for byte, whatever the number of cores.  Needs libfreetype-dev
# besides the library's own build packages; about five minutes on 8 cores.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build-train}
data=../shared/data
if [ ! -d "$data/fonts" ] || [ ! -d "$data/chars" ]; then
  echo "regenerate.sh: $data/fonts and $data/chars are needed" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANPR_BUILD_TRAINER=ON >/dev/null
cmake --build "$build" --target train_char_net
"$build/tools/train_char_net/train_char_net" --threads "$(nproc 2>/dev/null || echo 4)"
