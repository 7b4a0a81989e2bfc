#!/usr/bin/env bash
# Runs each libFuzzer target for a fixed time: scripts/fuzz.sh [SECONDS] [BUILD_DIR] [TARGET...]
#   SECONDS    time per target (default 30)
#   BUILD_DIR  a build tree configured with CC=clang-14 CXX=clang++-14 -DREREZ_BUILD_FUZZERS=ON
#              (default build-fuzz; built here first)
#   TARGET     some of: scene profile audio timeline_cues job_entries model (default all)
# Each target starts from its corpus in BUILD_DIR/corpus/TARGET, which keeps what earlier runs found
# and is seeded from tools/rerez/data and fuzz/seeds. An input that crashes, leaks, trips a
# sanitizer or takes over 20 s is kept in BUILD_DIR/findings/TARGET and the script exits 1; rerun
# one with BUILD_DIR/fuzz/TARGET_fuzzer FILE. For a long run: scripts/fuzz.sh 14400 (four hours each),
# or run one target on several cores: BUILD_DIR/fuzz/scene_fuzzer -jobs=8 -workers=8 BUILD_DIR/corpus/scene
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
dir="${2:-$root/build-fuzz}"
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(scene profile audio timeline_cues job_entries model)

CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$dir" -DREREZ_BUILD_FUZZERS=ON -DREREZ_BUILD_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo

# seeds SEED_TARGET: the files a target's corpus starts from
seeds() {
  case "$1" in
    scene) echo "$root/tools/rerez/data/two_strands.json $root/tools/rerez/data/character.json $root/fuzz/seeds/scene/"* ;;
    profile) echo "$root/tools/rerez/data/default_profile.json $root/fuzz/seeds/profile/"* ;;
    audio) echo "$root/tools/rerez/data/sample_sentence.flac $root/fuzz/seeds/audio/"* ;;
    timeline_cues) echo "$root/fuzz/seeds/timeline/"* ;;
    job_entries) ;;
    model) echo "$root/tools/rerez/data/character.gltf $root/tools/rerez/data/character.vrm $root/fuzz/seeds/model/"* ;;
  esac
}

failed=()
for target in "${targets[@]}"; do
  corpus="$dir/corpus/$target" findings="$dir/findings/$target"
  mkdir -p "$corpus" "$findings"
  for seed in $(seeds "$target"); do cp -n "$seed" "$corpus/"; done
  log="$dir/findings/$target.log"
  if ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/fuzz/lsan_suppressions.txt" \
     UBSAN_OPTIONS=print_stacktrace=1 \
     "$dir/fuzz/${target}_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
       -artifact_prefix="$findings/" "$corpus" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -o 'Done [0-9]* runs in [0-9]* second(s)' "$log" | tail -1), corpus of $(ls "$corpus" | wc -l)"
  else
    echo "fuzz $target: FAILED; the input is in $findings, the report in $log" >&2
    grep -E 'ERROR|SUMMARY|runtime error' "$log" | head -5 >&2 || true
    failed+=("$target")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
