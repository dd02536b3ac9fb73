#!/usr/bin/env bash
# Times the compressor module under Wine and its open-source peers (LV2, through peerbench)
# in one run, interleaved round by round: 48 kHz, 512-sample blocks, stereo, 10 s of white
# noise at -12 dBFS RMS, best of 5 passes after one warm-up pass, one core. Each round runs
# every case once; the best round of each case is kept.
#
# usage: scripts/bench_comp.sh [--rounds N] [--cpu N]
# environment: PEERBENCH (default: built from tools/peerbench into $TMPDIR),
#   QELMAR_WINEPREFIX (the Wine prefix), MODULE (default build/windows/VST3/Release/qelmar_comp.vst3)
set -u
cd "$(dirname "$0")/.."
source scripts/bench_common.sh
bench_setup qelmar_comp "$@"

# The peers' settings: threshold -30 dB (linear for LSP and Calf), 4:1, attack 10 ms, release 100 ms.
LSP=http://lsp-plug.in/plugins/lv2/compressor_stereo
CALF=http://calf.sourceforge.net/plugins/Compressor
ZAM=urn:zamaudio:ZamCompX2  # measured only where installed
thr=$(lin -30)
ours=(--set 0=-30 --set 1=4 --set 2=10 --set 3=100)  # threshold, ratio, attack, release
zam=0
lv2ls 2>/dev/null | grep -qx "$ZAM" && zam=1

labels=("LSP Compressor Stereo" "Calf Compressor" "ZamCompX2" "qelmar_comp" "qelmar_comp, right after a change")
best=(0 0 0 0 0)
cal=(0 0 0 0 0)
for ((r = 1; r <= rounds; r++)); do
    echo "bench_comp.sh: round $r of $rounds" >&2
    peer 0 "$LSP" --set al="$thr" cr=4 at=10 rt=100
    peer 1 "$CALF" --set threshold="$thr" ratio=4 attack=10 release=100
    [ "$zam" = 1 ] && peer 2 "$ZAM" --set thr=-30 rat=4 att=10 rel=100
    module 3 "$MODULE" "${ours[@]}"
    module 4 "$MODULE" "${ours[@]}" --after-change
done

# The reference is the fastest peer of the run.
ref=0
for k in 1 2; do
    awk -v a="${best[k]}" -v b="${best[ref]}" 'BEGIN { exit !(a > b) }' && ref=$k
done
cases="0 1 3 4"
[ "$zam" = 1 ] && cases="0 1 2 3 4"
table "$ref" "${labels[ref]}" $cases
