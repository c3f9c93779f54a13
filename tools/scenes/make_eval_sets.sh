#!/bin/sh
# Builds anpr-scenes and makes the standard evaluation sets into DIR (keep it
# outside the repository): DIR/dev/<set> for tuning, DIR/test/<set> for the
# figures that are reported.  Each folder holds JPEGs and a labels.csv that
# anpr-eval reads.
#
#   tools/scenes/make_eval_sets.sh DIR [COUNT]
#
# Sets (COUNT scenes each, default 150; eu-x* hold every photo of the split):
#   it-one-line  Italian AA999AA plates, characters 12-60 px, tilt to 5 deg
#   moto         Italian motorcycle plates (AA over 99999), characters 14-60 px
#   square       Italian square rear plates (AA over 999AA), characters 14-60 px
#   tilt         Italian AA999AA, rotation to 15 deg, shear, perspective
#   small        Italian AA999AA, characters 10-17 px
#   mixed-hard   Italian and DIN/FE AA999AA plates: dashes and bands between
#                groups, bumper shadows, dull plates, white on black, up to
#                two more plates per photo
#   signs        240 speed discs beside the photos' own AA999AA plates
#                (anpr-eval DIR --signs)
#   signs-large  120 of them with the photos enlarged (digits 35-120 px)
#   eu-x0.5      photos/eu at half size, labels scaled
#   eu-x2        photos/eu at double size, labels scaled
#
# The same DIR and COUNT always give the same files (fixed seeds below).
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 DIR [COUNT]" >&2
    exit 2
fi
out=$1
count=${2:-150}
repo=$(cd "$(dirname "$0")/../.." && pwd)
build="$repo/build-scenes"

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DANPR_BUILD_SCENES=ON >/dev/null
nice ninja -C "$build" anpr-scenes >/dev/null
tool="$build/tools/scenes/anpr-scenes"

# make_set SET SEED OPTIONS...: the set for both splits; the test seed is the
# dev seed + 1000 so no scene of one split repeats the other's draws.
make_set() {
    set_name=$1
    seed=$2
    shift 2
    "$tool" --out "$out/dev/$set_name" --split dev --seed "$seed" --count "$count" "$@"
    "$tool" --out "$out/test/$set_name" --split test --seed $((seed + 1000)) --count "$count" "$@"
}

make_set it-one-line 11 --layout it --char-height 12:60 --tilt 5
make_set moto 12 --layout moto --char-height 14:60 --width 0.75:0.95 --tilt 4
make_set square 13 --layout square --char-height 14:60 --width 0.75:0.95 --tilt 4
make_set tilt 14 --layout it --char-height 14:50 --tilt 15 --shear 0.12 --keystone 0.12
make_set small 15 --layout it --char-height 10:17 --tilt 4
make_set mixed-hard 16 --layout it,din --char-height 12:50 --tilt 6 --shadow 0.4 --low-contrast 0.3 \
    --white-on-black 0.15 --separator 0.5 --extra 2:0.4
make_set signs 21 --signs --count 240 --tilt 5 --blur 1.0 --jpeg 90:95
make_set signs-large 31 --signs --count 120 --tilt 5 --blur 2.0 --jpeg 90:95 --char-height 60:160

for split in dev test; do
    "$tool" --rescale 0.5 --split "$split" --out "$out/$split/eu-x0.5"
    "$tool" --rescale 2 --split "$split" --out "$out/$split/eu-x2"
done
echo "evaluation sets in $out/dev and $out/test"
