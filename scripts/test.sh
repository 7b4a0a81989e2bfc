#!/usr/bin/env bash
# What CI runs: installs what is missing, then runs each step of the matrix in turn and stops at the
# first that fails. Every step is a function step_<name> below, listed in STEPS; to add one, write
# the function and add its name. REREZ_CI_STEPS="clang lto" scripts/test.sh runs only those steps;
# REREZ_JOBS=8 caps the compilers and tests that run at once (default: one per processor).
#
#   release     GCC release build with the benchmarks and tools compiled; every test
#   force_sse2  the whole suite again on that build with REREZ_FORCE_BUILD=sse2, so the SSE2 build
#               runs everywhere it is chosen by the library, on a processor that has AVX2
#   clang       Clang release build; the library's own tests (what differs by compiler)
#   lto         GCC build with link-time optimisation; the library's own tests
#   debug       GCC Debug build (-O0); the library's own tests
#   sanitize    AddressSanitizer and UndefinedBehaviorSanitizer; the library's own tests
#   fuzz        Clang build of the libFuzzer targets (ASan, UBSan); each runs 30 s from its corpus
#   tsan        ThreadSanitizer; the tests labelled "workers" (those that run several workers)
#
# "The library's own tests" are the frame, lipsync, springbone and mesh runners: what differs by
# compiler and options is the library, and building the tool once more per configuration would
# take the whole run past CI's time on 2 cores (the sanitizers' build of everything took 25 of its
# minutes alone).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${REREZ_JOBS:-$(nproc)}"

STEPS=(release force_sse2 clang lto debug sanitize fuzz tsan)

# build DIR [cmake options...]: configure and build one build tree
build() { "$root/scripts/build.sh" "$@"; }
# run_tests DIR [ctest options...]: the tests of one build tree
run_tests() {
  local dir="$1"
  shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure "$@"
}
library_only=(-DREREZ_BUILD_TESTS=ON -DREREZ_BUILD_TOOLS=OFF)

step_release() {
  build "$root/build" -DREREZ_BUILD_TESTS=ON -DREREZ_BUILD_BENCH=ON
  run_tests "$root/build"
}

step_force_sse2() {
  [ -x "$root/build/tests/rerez_frame_tests" ] || build "$root/build" -DREREZ_BUILD_TESTS=ON -DREREZ_BUILD_BENCH=ON
  REREZ_FORCE_BUILD=sse2 run_tests "$root/build"
}

step_clang() {
  CC=clang-14 CXX=clang++-14 build "$root/build-clang" "${library_only[@]}"
  run_tests "$root/build-clang"
}

step_lto() {
  build "$root/build-lto" "${library_only[@]}" -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
  run_tests "$root/build-lto"
}

step_debug() {
  build "$root/build-debug" "${library_only[@]}" -DCMAKE_BUILD_TYPE=Debug
  run_tests "$root/build-debug"
}

step_sanitize() {
  build "$root/build-sanitize" "${library_only[@]}" -DREREZ_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 run_tests "$root/build-sanitize"
}

step_fuzz() {
  "$root/scripts/fuzz.sh" 30 "$root/build-fuzz"
}

step_tsan() {
  build "$root/build-tsan" "${library_only[@]}" -DREREZ_SANITIZE_THREAD=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
  TSAN_OPTIONS=halt_on_error=1 run_tests "$root/build-tsan" -L workers
}

"$root/scripts/install-deps.sh"
read -r -a chosen <<< "${REREZ_CI_STEPS:-${STEPS[*]}}"
start=$SECONDS
for step in "${chosen[@]}"; do
  if ! declare -F "step_$step" >/dev/null; then
    echo "test.sh: no step '$step' (steps: ${STEPS[*]})" >&2
    exit 2
  fi
  echo "== $step"
  began=$SECONDS
  "step_$step"
  echo "== $step passed in $((SECONDS - began)) s"
done
echo "== all steps passed in $((SECONDS - start)) s: ${chosen[*]}"
