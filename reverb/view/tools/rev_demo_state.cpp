/*
 * Fills a parameter array with the defaults and then overwrites some of them with plain values, so
 * that an offscreen render shows lit meters, active bands and a spectrum without any audio
 * running.
 */
#include "reverb/view/tools/rev_demo_state.h"

#include <cmath>

namespace qelmar::reverb {

DemoPort::DemoPort()
{
    RevDefaultNormalizedValues(normalized);
    setPlain(kRevSpace, 62);
    setPlain(kRevPredelay, 24);
    setPlain(kRevMix, 35);
    setPlain(kRevViewMode, 1);
    setPlain(kRevAutoGateOn, 1);
    setPlain(kRevTail, -9);
    setPlain(kRevInputLevel, -14.2);
    setPlain(kRevOutputLevel, -12.8);
    // two decay bands and two post bands on
    const int d0 = kRevDecayEqFirst, d3 = kRevDecayEqFirst + 15;
    setPlain(d0 + kRevBandOn, 1);
    setPlain(d0 + kRevBandGain, 60);
    setPlain(d3 + kRevBandOn, 1);
    setPlain(d3 + kRevBandType, 2);
    setPlain(d3 + kRevBandGain, -70);
    const int p0 = kRevPostEqFirst, p4 = kRevPostEqFirst + 20;
    setPlain(p0 + kRevBandOn, 1);
    setPlain(p0 + kRevBandType, 1);
    setPlain(p0 + kRevBandGain, -4);
    setPlain(p4 + kRevBandOn, 1);
    setPlain(p4 + kRevBandGain, 3.5);
    for (int j = 0; j < kRevSpectrumBins; ++j) {
        // A falling line with a ripple: j = 0 gives 0.75, and at j = 127 the line is down to 0.30,
        // with up to 0.08 added or taken away.
        const double level = 0.75 - 0.45 * j / 127.0 + 0.08 * std::sin(j * 0.37);
        setPlain(kRevSpectrumFirst + j, level);
    }
}

}  // namespace qelmar::reverb
