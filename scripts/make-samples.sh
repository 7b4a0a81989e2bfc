#!/usr/bin/env bash
# Makes the rerez tool's sample data with espeak-ng and sox: the default phoneme profile, built
# with `rerez calibrate` from the vowels A, I, U, E and O and the consonant classes M (m), F (f,
# v) and S (s, z, sh) of many espeak-ng voices, and a short sample sentence. Usage: scripts/make-samples.sh [path/to/rerez]  (default: build/tools/rerez)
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

# The calibration voices: languages whose vowels are close to A I U E O, men's, women's and
# children's pitches (espeak-ng's m and f variants move the formants too; the klatt variants are
# another synthesis), each at three speeds. The tests speak with other voices, so that the
# profile meets voices it never heard.
voices=(
  ja:50 ja+f2:70 ja+m1:35 ja+f5:92
  es+m2:45 es+f3:75 es+f4:95
  it+m4:40 it+f1:70
  de+m3:40 de+f2:72
  en-us+m5:45 en-us+f4:78 en-us+f5:95 en+m7:35 en+f1:70
  pt+m6:50 pt+f3:80
  fi+m1:45 fi+f5:85
  sw+m2:40 pl+f2:70 hr+m4:50 ro+f4:88
  id+klatt2:55 la+klatt4:65
)
"$root/scripts/make-vowel-set.sh" "$work/vowels" "80 130 180" "${voices[@]}" 2>/dev/null
"$root/scripts/make-vowel-set.sh" --consonants "$work/consonants" "80 130 180" "${voices[@]}" 2>/dev/null
# one manifest of both, vowels first (the profile's phonemes come in first-seen order)
{
  echo "file,phoneme,voice"
  for set in vowels consonants; do tail -n +2 "$work/$set/manifest.csv" | sed "s|^|$set/|"; done
} > "$work/manifest.csv"
"$rerez" calibrate --manifest "$work/manifest.csv" -o "$data/default_profile.json"

# the sample sentence, "konnichiwa, aoi umi o miru", as a small FLAC
espeak-ng -v ja -p 50 -s 120 -w "$work/raw_sentence.wav" "こんにちは、あおいうみをみる"
sox -D "$work/raw_sentence.wav" -r 48000 -b 16 "$data/sample_sentence.flac"

echo "make-samples: wrote $data/default_profile.json and $data/sample_sentence.flac"
