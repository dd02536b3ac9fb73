#!/usr/bin/env bash
# Times the maximizer module under Wine and x42 dpl (LV2, through peerbench) in one run,
# interleaved round by round: 48 kHz, 512-sample blocks, stereo, 10 s of white noise at
# -12 dBFS RMS, best of 5 passes after one warm-up pass, one core. Each round runs every case
# once; the best round of each case is kept.
#
# usage: scripts/bench_max.sh [--rounds N] [--cpu N]
# environment: PEERBENCH (default: built from tools/peerbench into $TMPDIR),
#   QELMAR_WINEPREFIX (the Wine prefix), MODULE (default build/windows/VST3/Release/qelmar_max.vst3),
#   BASELINE (another build of the module, e.g. an earlier one, timed in the same rounds)
set -u
cd "$(dirname "$0")/.."
source scripts/bench_common.sh
bench_setup qelmar_max "$@"

# The peer's settings: x42 dpl stereo, input gain +12 dB, threshold -1 dBFS, true peak on.
DPL=http://gareus.org/oss/lv2/dpl#stereo
# Ours: gain +12 dB, ceiling -1 dB, true peak on (ids 0, 3, 5), character 25 % or 0 (id 1).
char25=(--set 0=12 --set 3=-1 --set 5=1 --set 1=25)
char0=(--set 0=12 --set 3=-1 --set 5=1 --set 1=0)

labels=("x42 dpl (true peak on)" "qelmar_max character 25 %" "qelmar_max character 25 %, right after a change"
    "qelmar_max character 0" "qelmar_max character 0, right after a change"
    "baseline character 25 %" "baseline character 25 %, right after a change"
    "baseline character 0" "baseline character 0, right after a change")
best=(0 0 0 0 0 0 0 0 0)
cal=(0 0 0 0 0 0 0 0 0)
BASELINE=${BASELINE:-}
for ((r = 1; r <= rounds; r++)); do
    echo "bench_max.sh: round $r of $rounds" >&2
    peer 0 "$DPL" --set gain=12 threshold=-1 truepeak=1
    module 1 "$MODULE" "${char25[@]}"
    module 2 "$MODULE" "${char25[@]}" --after-change
    module 3 "$MODULE" "${char0[@]}"
    module 4 "$MODULE" "${char0[@]}" --after-change
    if [ -n "$BASELINE" ]; then
        module 5 "$BASELINE" "${char25[@]}"
        module 6 "$BASELINE" "${char25[@]}" --after-change
        module 7 "$BASELINE" "${char0[@]}"
        module 8 "$BASELINE" "${char0[@]}" --after-change
    fi
done

cases="0 1 2 3 4"
[ -n "$BASELINE" ] && cases="$cases 5 6 7 8"
table 0 "x42 dpl" $cases
