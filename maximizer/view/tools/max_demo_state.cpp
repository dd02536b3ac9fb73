/*
 * Gives offscreen renders a port with believable settings and then a history of moving meters. The
 * constructor sets the parameters, and RunDemoTicks overwrites just the three meter values before
 * each tick, so a setting made in between, such as bypass, survives.
 */
#include "maximizer/view/tools/max_demo_state.h"

#include <algorithm>
#include <cmath>

namespace qelmar::maximizer {

DemoPort::DemoPort()
{
    for (int id = 0; id < kMaxParamCount; ++id)
        normalized[id] = MaxDefaultNormalized(id);
    normalized[kMaxGain] = MaxPlainToNormalized(kMaxGain, 6.5);
    normalized[kMaxCharacter] = MaxPlainToNormalized(kMaxCharacter, 40);
    normalized[kMaxWidth] = MaxPlainToNormalized(kMaxWidth, 120);
    normalized[kMaxRelease] = MaxPlainToNormalized(kMaxRelease, 250);
}

void RunDemoTicks(MaxViewLogic& logic, DemoPort& port)
{
    for (int i = 0; i < 220; ++i) {
        const double t = i * 0.05;
        const double in = -9 + 6 * std::sin(t * 1.7) + 3 * std::sin(t * 7.3);
        // The 6.5 repeats the gain set in the constructor, and -1 is the ceiling. An input of -3
        // gives a reduction of 4.5; -9 stays below the ceiling and gives 0.
        const double gr = std::max(0.0, in + 6.5 - (-1.0));
        const double out = std::min(-1.0, in + 6.5) - 0.3 * std::fabs(std::sin(t * 11));
        port.normalized[kMaxInputPeak] = MaxPlainToNormalized(kMaxInputPeak, in);
        port.normalized[kMaxOutputPeak] = MaxPlainToNormalized(kMaxOutputPeak, out);
        port.normalized[kMaxGainReduction] = MaxPlainToNormalized(kMaxGainReduction, gr);
        logic.tick();
    }
}

}  // namespace qelmar::maximizer
