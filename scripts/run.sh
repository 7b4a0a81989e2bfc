#!/usr/bin/env bash
# Installs what is missing, builds the library and its tools, and runs the main job.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DREREZ_BUILD_TESTS=OFF
"$root/build/tools/rerez" info
