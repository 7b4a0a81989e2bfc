#!/usr/bin/env bash
# Configures and builds one build directory: scripts/build.sh DIR [extra cmake options...]
# REREZ_JOBS sets how many compilers run at once (default: one per processor).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$1"
shift
cmake -S "$root" -B "$dir" -DCMAKE_BUILD_TYPE=Release "$@" >/dev/null
cmake --build "$dir" -j "${REREZ_JOBS:-$(nproc)}"
