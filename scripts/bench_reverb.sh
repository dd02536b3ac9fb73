#!/usr/bin/env bash
# Times the reverb module under Wine and Calf Reverb (LV2, through peerbench) in one run,
# interleaved round by round: 48 kHz, 512-sample blocks, stereo, 10 s of white noise at
# -12 dBFS RMS, best of 5 passes after one warm-up pass, one core. Each round runs every case
# once; the best round of each case is kept.
#
# usage: scripts/bench_reverb.sh [--rounds N] [--cpu N]
# environment: PEERBENCH (default: built from tools/peerbench into $TMPDIR),
#   QELMAR_WINEPREFIX (the Wine prefix), MODULE (default build/windows/VST3/Release/qelmar_rev.vst3),
#   BASELINE (another build of the module, e.g. an earlier one, timed in the same rounds)
set -u
cd "$(dirname "$0")/.."
source scripts/bench_common.sh
bench_setup qelmar_rev "$@"

# The peer's settings: Calf Reverb at its default decay and room, dry 0, wet 1.
CALF=http://calf.sourceforge.net/plugins/Reverb
# Ours: the defaults with the dry signal off (mix 100 %); "everything on" adds both
# equalizers (six bands each), the auto gate and 30 % ducking.
defaults=(--set mix_pct=100)
everything=("${defaults[@]}" --set auto_gate_on=1 --set ducking_pct=30)
deq=(40 -40 20 -10 60 -60)
post=(-14.4 14.4 -2.4 4.8 -9.6 9.6)
for b in 1 2 3 4 5 6; do
    everything+=(--set deq${b}_on=1 --set deq${b}_gain=${deq[b - 1]} --set post${b}_on=1 --set post${b}_gain=${post[b - 1]})
done
everything+=(--set post1_type=1 --set post6_type=2)

labels=("Calf Reverb (dry 0, wet 1)" "qelmar_rev defaults" "qelmar_rev defaults, right after a change"
    "qelmar_rev everything on" "qelmar_rev everything on, right after a change"
    "baseline defaults" "baseline defaults, right after a change"
    "baseline everything on" "baseline everything on, right after a change")
best=(0 0 0 0 0 0 0 0 0)
cal=(0 0 0 0 0 0 0 0 0)
BASELINE=${BASELINE:-}
for ((r = 1; r <= rounds; r++)); do
    echo "bench_reverb.sh: round $r of $rounds" >&2
    peer 0 "$CALF" --set dry=0 amount=1
    module 1 "$MODULE" "${defaults[@]}"
    module 2 "$MODULE" "${defaults[@]}" --after-change
    module 3 "$MODULE" "${everything[@]}"
    module 4 "$MODULE" "${everything[@]}" --after-change
    if [ -n "$BASELINE" ]; then
        module 5 "$BASELINE" "${defaults[@]}"
        module 6 "$BASELINE" "${defaults[@]}" --after-change
        module 7 "$BASELINE" "${everything[@]}"
        module 8 "$BASELINE" "${everything[@]}" --after-change
    fi
done

cases="0 1 2 3 4"
[ -n "$BASELINE" ] && cases="$cases 5 6 7 8"
table 0 "Calf Reverb" $cases
