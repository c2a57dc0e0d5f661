#!/usr/bin/env bash
# The interim demo: a full-HD clip through the frame coder, checked bit-exact, with ratio and speed.
# Usage: scripts/demo.sh BUILD_DIR (as make demo calls it: scripts/demo.sh build)
set -euo pipefail
build_dir=${1:-build}
demo="$build_dir/tools/frame_coder_demo"
if [ ! -x "$demo" ]; then
  echo "$demo not found: build first (make build)" >&2
  exit 1
fi
"$demo"
