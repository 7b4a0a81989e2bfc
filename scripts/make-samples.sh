#!/usr/bin/env bash
# Makes the rerez tool's sample data with espeak-ng and sox: recordings of the vowels A, I, U, E
# and O, the default phoneme profile built from them with `rerez calibrate`, and a short sample
# sentence. Usage: scripts/make-samples.sh [path/to/rerez]  (default: build/tools/rerez)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rerez="${1:-$root/build/tools/rerez}"
data="$root/tools/rerez/data"
if [ ! -x "$rerez" ]; then
  echo "make-samples: no rerez tool at $rerez; build it first (cmake --build build)" >&2
  exit 1
fi
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make-samples: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The calibration voice: espeak-ng's Japanese voice at its own pitch, sustained vowels, brought to
# 48000 Hz (the rate an engine mixes at) as 16-bit mono, without dither so that every run makes
# the same files. The recognition test speaks them with another voice and pitch.
voice=ja
pitch=50
declare -A kana=([A]=あああ [I]=いいい [U]=ううう [E]=えええ [O]=おおお)
phonemes=()
for p in A I U E O; do
  espeak-ng -v "$voice" -p "$pitch" -s 80 -w "$work/raw_$p.wav" "${kana[$p]}"
  sox -D "$work/raw_$p.wav" -r 48000 -b 16 "$work/vowel_$p.wav"
  phonemes+=(--phoneme "$p=$work/vowel_$p.wav")
done
"$rerez" calibrate "${phonemes[@]}" -o "$data/default_profile.json"

# the sample sentence, "konnichiwa, aoi umi o miru", as a small FLAC
espeak-ng -v "$voice" -p "$pitch" -s 120 -w "$work/raw_sentence.wav" "こんにちは、あおいうみをみる"
sox -D "$work/raw_sentence.wav" -r 48000 -b 16 "$data/sample_sentence.flac"

echo "make-samples: wrote $data/default_profile.json and $data/sample_sentence.flac"
