#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a release build (with the
# benchmarks compiled), once under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"

jobs="$(nproc)"
echo "== release build and tests"
"$root/scripts/build.sh" "$root/build" -DREREZ_BUILD_TESTS=ON -DREREZ_BUILD_BENCH=ON
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

echo "== AddressSanitizer and UndefinedBehaviorSanitizer build and tests"
"$root/scripts/build.sh" "$root/build-sanitize" -DREREZ_BUILD_TESTS=ON -DREREZ_SANITIZE=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-sanitize" -j "$jobs" --output-on-failure -LE no_sanitize

echo "== ThreadSanitizer build and the tests that run several workers"
"$root/scripts/build.sh" "$root/build-tsan" -DREREZ_BUILD_TESTS=ON -DREREZ_BUILD_TOOLS=OFF -DREREZ_SANITIZE_THREAD=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" -j "$jobs" --output-on-failure \
  -R 'Worker|Thread|Parallel|Concurren' -LE no_sanitize
