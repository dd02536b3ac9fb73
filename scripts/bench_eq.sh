#!/usr/bin/env bash
# Times the equalizer module under Wine and LSP Para EQ x16 Stereo (LV2, through peerbench) in
# one run, interleaved round by round: 48 kHz, 512-sample blocks, stereo, 10 s of white noise
# at -12 dBFS RMS, best of 5 passes after one warm-up pass, one core. Each round runs every case
# once; the best round of each case is kept.
#
# usage: scripts/bench_eq.sh [--rounds N] [--cpu N]
# environment: PEERBENCH (default: built from tools/peerbench into $TMPDIR),
#   QELMAR_WINEPREFIX (the Wine prefix), MODULE (default build/windows/VST3/Release/qelmar_eq.vst3),
#   BASELINE (another build of the module, e.g. an earlier one, timed in the same rounds)
set -u
cd "$(dirname "$0")/.."
source scripts/bench_common.sh
bench_setup qelmar_eq "$@"

# The peer's settings: 8 of its 16 filters as bells, +6 dB, Q 1 (IIR mode, the default).
LSP=http://lsp-plug.in/plugins/lv2/para_equalizer_x16_stereo
freqs=(60 150 350 800 1800 4000 8000 14000)
lsp=()
ours=()
for i in 0 1 2 3 4 5 6 7; do
    lsp+=(ft_$i=1 f_$i=${freqs[i]} g_$i=$(lin 6) q_$i=1)
    b=$((i + 1))
    ours+=(--set band${b}_on=1 --set band${b}_type=0 --set band${b}_freq_hz=${freqs[i]} --set band${b}_gain_db=6
        --set band${b}_q=1)
done
# The same bells with dynamics: threshold -40 dB, range 9 dB, attack and release at their defaults.
dynamic=("${ours[@]}")
for b in 1 2 3 4 5 6 7 8; do
    dynamic+=(--set band${b}_dyn_on=1 --set band${b}_dyn_threshold_db=-40 --set band${b}_dyn_range_db=9)
done

labels=("LSP Para EQ x16 Stereo (8 bells +6 dB, Q 1)" "qelmar_eq eight bells" "qelmar_eq eight bells, right after a change"
    "qelmar_eq eight dynamic bells" "qelmar_eq eight dynamic bells, right after a change"
    "baseline eight bells" "baseline eight bells, right after a change"
    "baseline eight dynamic bells" "baseline eight dynamic bells, right after a change")
best=(0 0 0 0 0 0 0 0 0)
cal=(0 0 0 0 0 0 0 0 0)
BASELINE=${BASELINE:-}

for ((r = 1; r <= rounds; r++)); do
    echo "bench_eq.sh: round $r of $rounds" >&2
    peer 0 "$LSP" --set "${lsp[@]}"
    module 1 "$MODULE" "${ours[@]}"
    module 2 "$MODULE" "${ours[@]}" --after-change
    module 3 "$MODULE" "${dynamic[@]}"
    module 4 "$MODULE" "${dynamic[@]}" --after-change
    if [ -n "$BASELINE" ]; then
        module 5 "$BASELINE" "${ours[@]}"
        module 6 "$BASELINE" "${ours[@]}" --after-change
        module 7 "$BASELINE" "${dynamic[@]}"
        module 8 "$BASELINE" "${dynamic[@]}" --after-change
    fi
done

cases="0 1 2 3 4"
[ -n "$BASELINE" ] && cases="$cases 5 6 7 8"
table 0 "LSP Para EQ x16" $cases
