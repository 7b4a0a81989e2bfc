#!/usr/bin/env bash
# Speaks the vowels A, I, U, E and O, sustained, with espeak-ng voices and writes them with a
# manifest for `rerez calibrate --manifest` and `rerez evaluate`.
#
#   scripts/make-vowel-set.sh [--consonants] FOLDER "SPEED..." VOICE...
#
# With --consonants it speaks the consonant classes instead: M (m), F (f and v) and S (s, z and
# sh), one file per sound, each listed with its class.
#
# A VOICE is LANGUAGE+VARIANT:PITCH (ja+f2:70: espeak-ng's Japanese voice with the f2 variant at
# pitch 70; `espeak-ng --voices` and `espeak-ng --voices=variant` list them); each is spoken at
# every SPEED (words per minute). FOLDER receives one 48000 Hz 16-bit mono WAV per voice, vowel
# and speed, and manifest.csv (file,phoneme,voice) naming them; the voice label is
# LANGUAGE+VARIANT-pPITCH, the same for every speed. sox converts without dither, so every run
# makes the same files.
set -euo pipefail

consonants=false
if [ "${1:-}" = --consonants ]; then consonants=true; shift; fi
if [ $# -lt 3 ]; then
  echo "usage: make-vowel-set.sh [--consonants] FOLDER \"SPEED...\" LANGUAGE+VARIANT:PITCH..." >&2
  exit 2
fi
folder="$1"
speeds="$2"
shift 2
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make-vowel-set: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
mkdir -p "$folder"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# the text of a sustained vowel: kana for Japanese, else espeak-ng's phoneme names; English has no
# long open front a, so its A is the a of "father"
vowel_text() {
  local language="$1" vowel="$2"
  if [ "$language" = ja ]; then
    case "$vowel" in A) echo "あああ" ;; I) echo "いいい" ;; U) echo "ううう" ;; E) echo "えええ" ;; O) echo "おおお" ;; esac
    return
  fi
  local name
  case "$vowel" in A) name="a:" ;; I) name="i:" ;; U) name="u:" ;; E) name="e:" ;; O) name="o:" ;; esac
  if [ "$vowel" = A ] && [[ "$language" == en* ]]; then name="A:"; fi
  echo "[[$name$name$name]]"
}

echo "file,phoneme,voice" > "$folder/manifest.csv"
for voice in "$@"; do
  name="${voice%%:*}"
  pitch="${voice##*:}"
  language="${name%%+*}"
  label="$name-p$pitch"
  for speed in $speeds; do
    if $consonants; then
      # espeak-ng's phoneme name (S is sh) and the class; sh is spelt out in the file name, as a
      # file system may not keep s and S apart
      for sound in m:M f:F v:F s:S z:S S:S; do
        phoneme="${sound%%:*}"
        class="${sound##*:}"
        file="${label}_${class}_${phoneme/S/sh}_s${speed}.wav"
        espeak-ng -v "$name" -p "$pitch" -s "$speed" -w "$work/raw.wav" "[[$phoneme$phoneme$phoneme$phoneme$phoneme$phoneme]]"
        sox -D "$work/raw.wav" -r 48000 -b 16 "$folder/$file"
        echo "$file,$class,$label" >> "$folder/manifest.csv"
      done
      continue
    fi
    for vowel in A I U E O; do
      file="${label}_${vowel}_s${speed}.wav"
      espeak-ng -v "$name" -p "$pitch" -s "$speed" -w "$work/raw.wav" "$(vowel_text "$language" "$vowel")"
      sox -D "$work/raw.wav" -r 48000 -b 16 "$folder/$file"
      echo "$file,$vowel,$label" >> "$folder/manifest.csv"
    done
  done
done
