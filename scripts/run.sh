#!/usr/bin/env bash
# Installs what is missing, builds the library and its tool, and runs the main job: the sample
# sentence analysed into a lip-sync timeline with its two pictures, and the sample spring-bone scene
# simulated with its picture. Everything lands in out/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" -DREREZ_BUILD_TESTS=OFF

rerez="$root/build/tools/rerez"
data="$root/tools/rerez/data"
out="$root/out"
mkdir -p "$out"

"$rerez" info > "$out/info.txt"
head -n 3 "$out/info.txt"
"$rerez" analyze "$data/sample_sentence.flac" -o "$out/sample_sentence.timeline.json" \
  --strip "$out/sample_sentence.strip.png" --heatmap "$out/sample_sentence.heatmap.png"
"$rerez" springbone "$data/two_strands.json" -o "$out/two_strands.trajectories.csv" \
  --picture "$out/two_strands.png"

echo
echo "Lip-sync timeline:   $out/sample_sentence.timeline.json"
echo "Phoneme strip:       $out/sample_sentence.strip.png"
echo "Coefficient heatmap: $out/sample_sentence.heatmap.png"
echo "Spring-bone tails:   $out/two_strands.trajectories.csv"
echo "Spring-bone picture: $out/two_strands.png"
