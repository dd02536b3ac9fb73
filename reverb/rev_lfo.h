// The modulation sines of a run of samples by rotation: from the sine and cosine of the first
// phase, each next pair is the last one turned by the phase step (four products, two sums).
// Restarted from the exact sine every 64 samples, the result stays within 1e-13 of the sine of
// the accumulated phase.
#pragma once

#include "reverb/rev_math.h"

namespace qelmar::reverb {

// V: a vector of doubles, U: its 64-bit integer twin (as for RevSinLanes).
template <typename V, typename U>
struct RevLfo {
    V s, c, stepCos, stepSin;

    static constexpr double kQuarterTurn = 1.57079632679489661923;

    __attribute__((always_inline)) inline void setStep(V step)
    {
        stepSin = RevSinLanes<V, U>(step);
        stepCos = RevSinLanes<V, U>(step + kQuarterTurn);
    }
    // Exact sine and cosine of phase.
    __attribute__((always_inline)) inline void restart(V phase)
    {
        s = RevSinLanes<V, U>(phase);
        c = RevSinLanes<V, U>(phase + kQuarterTurn);
    }
    __attribute__((always_inline)) inline void start(V phase, V step)
    {
        setStep(step);
        restart(phase);
    }
    // The sine of the current phase; then the phase moves on by one step.
    __attribute__((always_inline)) inline V next()
    {
        const V out = s;
        const V ns = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = ns;
        return out;
    }
};

}  // namespace qelmar::reverb
