# Shared by the bench_*.sh scripts: peerbench, the module under Wine, and the best round of
# each case. Source it after cd to the repository root, then call bench_setup.
# keep() and module() fill best[] and cal[], indexed by case.

bench_setup() { # module-name [--rounds N] [--cpu N]: sets rounds, cpu, MODULE, HOST and PEERBENCH
    local name=$1 script
    script=$(basename "$0")
    shift
    rounds=3
    cpu=2
    while [ $# -gt 0 ]; do
        case "$1" in
        --rounds) rounds=$2; shift ;;
        --cpu) cpu=$2; shift ;;
        *) echo "$script: unknown argument $1" >&2; exit 2 ;;
        esac
        shift
    done
    bench_peerbench
    MODULE=${MODULE:-build/windows/VST3/Release/$name.vst3}
    HOST=build/windows/tests/qelmar_host.exe
    [ -f "$HOST" ] && [ -d "$MODULE" ] || { echo "$script: build the Windows targets first" >&2; exit 2; }
}

bench_peerbench() { # sets PEERBENCH (built from tools/peerbench unless given)
    if [ -z "${PEERBENCH:-}" ]; then
        local tools out
        tools=$PWD/tools/peerbench
        out=${TMPDIR:-/tmp}/peerbench-$(basename "$PWD")
        mkdir -p "$out"
        make -s -C "$tools" OUT="$out" >&2 || { echo "bench: peerbench build failed" >&2; exit 2; }
        PEERBENCH=$out/peerbench
    fi
}

# The linear gain of a level in dB (the peers' gain ports are linear).
lin() { awk -v d="$1" 'BEGIN { printf "%.6g", 10 ^ (d / 20) }'; }
num() { sed -n "s/.*\"$1\": \([0-9.eE+-]*\).*/\1/p" | head -n 1; }

lastcal=0
keep() { # case rtf calibration
    if awk -v a="$2" -v b="${best[$1]}" 'BEGIN { exit !(a > b) }'; then
        best[$1]=$2
        cal[$1]=$3
    fi
}

peer() { # case uri peerbench-args... (also sets lastcal, the calibration of this round)
    local k=$1 uri=$2 json
    shift 2
    json=$("$PEERBENCH" "$uri" --sr 48000 --block 512 --seconds 10 --repeat 5 --warmup 1 --cpu "$cpu" \
        "$@" 2>/dev/null)
    lastcal=$(grep '"calib"' <<<"$json" | sed -n 's/.*"rtf_best": \([0-9.]*\).*/\1/p')
    keep "$k" "$(grep '^  "rtf_best"' <<<"$json" | num rtf_best)" "$lastcal"
}

module() { # case bundle host-bench-args...
    local k=$1 bundle=$2 line
    shift 2
    line=$(taskset -c "$cpu" bash scripts/wine-run.sh "$HOST" bench "$bundle" 10 512 48000 --repeat 5 --warmup 1 \
        --json "$@" 2>/dev/null | grep rtf_best)
    keep "$k" "$(num rtf_best <<<"$line")" "$lastcal"
}

table() { # reference-case name cases...: the markdown table of the kept rounds
    local ref=$1 name=$2 k
    shift 2
    printf '| case | calibration (peerbench, same round) | RTF best | ratio to %s |\n|---|---:|---:|---:|\n' "$name"
    for k in "$@"; do
        printf '| %s | %.0f | %.0f | %s |\n' "${labels[k]}" "${cal[k]}" "${best[k]}" \
            "$(awk -v a="${best[k]}" -v b="${best[ref]}" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }')"
    done
}
