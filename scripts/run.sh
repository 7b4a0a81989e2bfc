#!/usr/bin/env bash
# Installs what is missing, builds the library and its tool, and runs the main job: the sample
# sentence analysed into a lip-sync timeline with its plot, its two texture pictures and a page to
# play it back, and its mouth cues; the sample spring-bone scene simulated with its picture and
# animation, and the sample avatar's own spring bones run from its file.
# Everything lands in out/.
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
  --plot "$out/sample_sentence.plot.png" \
  --strip "$out/sample_sentence.strip.png" --heatmap "$out/sample_sentence.heatmap.png"
"$rerez" view "$out/sample_sentence.timeline.json" --sound "$data/sample_sentence.flac" -o "$out/sample_sentence.html"
"$rerez" analyze "$data/sample_sentence.flac" -o "$out/sample_sentence.cues.tsv"
"$rerez" springbone "$data/two_strands.json" -o "$out/two_strands.trajectories.csv" \
  --picture "$out/two_strands.png" --animation "$out/two_strands.animation.png"
# the avatar's own spring bones, under its head's turn: a scene naming the file beside it
echo '{"models": [{"name": "character", "file": "../tools/rerez/data/character.vrm", "springs": "file", "animation": "look"}]}' \
  > "$out/character.scene.json"
"$rerez" springbone "$out/character.scene.json" -o "$out/character.trajectories.csv" --fps 30 --steps 60 \
  --animation "$out/character.animation.png"

echo
echo "Lip-sync timeline:   $out/sample_sentence.timeline.json"
echo "Timeline plot:       $out/sample_sentence.plot.png"
echo "Playback page:       $out/sample_sentence.html (open it in a browser)"
echo "Mouth cues:          $out/sample_sentence.cues.tsv"
echo "Phoneme strip:       $out/sample_sentence.strip.png"
echo "Coefficient heatmap: $out/sample_sentence.heatmap.png"
echo "Spring-bone tails:   $out/two_strands.trajectories.csv"
echo "Spring-bone picture: $out/two_strands.png"
echo "Spring-bone motion:  $out/two_strands.animation.png (an animated PNG)"
echo "Avatar's springs:    $out/character.animation.png (the sample avatar's own spring bones as its head turns)"
