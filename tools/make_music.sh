#!/usr/bin/env bash
# Makes the two pieces of music of our own, with sox and LAME:
#   tests/fixtures/music/tone.mp3  a 1 s test tone: 0.5 s at 440 Hz, then 0.5 s at 880 Hz
#   resources/demo.mp3             a calm 32 s loop of slow chords for `make run`
# Run from anywhere; deterministic for given sox and lame versions.
set -euo pipefail
cd "$(dirname "$0")/.."
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The test tone: two halves that tell the start of the file from its middle.
sox -n -r 22050 -c 1 -b 16 "$work/low.wav" synth 0.5 sine 440 gain -6
sox -n -r 22050 -c 1 -b 16 "$work/high.wav" synth 0.5 sine 880 gain -6
sox "$work/low.wav" "$work/high.wav" "$work/tone.wav"
mkdir -p tests/fixtures/music
lame --quiet -b 32 -m m "$work/tone.wav" tests/fixtures/music/tone.mp3

# The demo: four chords of 8 s each (Cmaj7, Am9, Fmaj7, G6), soft sine pads
# that swell and fade, so the loop joins without a seam.
chord() {  # name, then frequencies in Hz
  local name=$1
  shift
  local parts=()
  for f in "$@"; do
    sox -n -r 44100 -c 1 -b 16 "$work/$name-$f.wav" synth 8 sine "$f" sine "$(echo "$f * 2.003" | bc -l)" \
      remix 1,2 gain -3
    parts+=("$work/$name-$f.wav")
  done
  sox -m "${parts[@]}" "$work/$name.wav" fade q 2.5 8 2.5 gain -n -14
}
chord c 130.81 196.00 246.94 329.63
chord a 110.00 164.81 246.94 261.63
chord f 87.31 174.61 220.00 329.63
chord g 98.00 196.00 246.94 329.63
sox "$work/c.wav" "$work/a.wav" "$work/f.wav" "$work/g.wav" "$work/demo.wav" reverb 60 50 100 channels 2 gain -n -3
lame --quiet -b 96 "$work/demo.wav" resources/demo.mp3
echo "made tests/fixtures/music/tone.mp3 and resources/demo.mp3"
