/*
 * Keeps a small controller-to-parameter map and decides what one controller event does to it.
 * RevMidiHandleController looks the controller up, then either stores a pair while learning or
 * scales the value for its parameter while playing. It changes only the map passed in; the caller
 * acts on the outcome it gets back.
 */
#include "reverb/rev_midi.h"

#include <cmath>

namespace qelmar::reverb {

int RevMidiMapFind(const RevMidiMap& map, int cc)
{
    // The count is clamped so that a map that was never validated can't send the search past the
    // arrays.
    const int count =
        map.midiMapCount < 0 ? 0 : (map.midiMapCount > kRevMidiMapCapacity ? kRevMidiMapCapacity : map.midiMapCount);
    for (int i = 0; i < count; ++i)
        if (map.midiCcs[i] == cc)
            return i;
    return -1;
}

bool RevMidiMapValid(const RevMidiMap& map)
{
    if (map.midiMapCount < 0 || map.midiMapCount > kRevMidiMapCapacity)
        return false;
    for (int i = 0; i < map.midiMapCount; ++i) {
        if (map.midiCcs[i] < 0 || map.midiCcs[i] > 127)
            return false;
        if (map.midiTargets[i] < kRevMidiFirstTarget || map.midiTargets[i] > kRevMidiLastTarget)
            return false;
        // The lookup stops at the first match, so a second entry for a controller could not be
        // reached.
        for (int j = 0; j < i; ++j)
            if (map.midiCcs[j] == map.midiCcs[i])
                return false;
    }
    return true;
}

int RevLearnTargetId(double normalized)
{
    const double t = normalized * 255.0 + 0.5;
    // The negated test also catches NaN. The 0 returned is below the learnable ids, so the event
    // is ignored.
    if (!(t >= 0.0) || t >= 256.0)
        return 0;
    return static_cast<int>(t);
}

RevMidiOutcome RevMidiHandleController(RevMidiMap& map, bool learning, double learnTargetNormalized, int cc, int value)
{
    RevMidiOutcome out;
    if (cc < 0 || cc > 127)
        return out;
    const int entry = RevMidiMapFind(map, cc);
    if (learning) {
        const int target = RevLearnTargetId(learnTargetNormalized);
        if (target < kRevMidiFirstTarget || target > kRevMidiLastTarget)
            return out;
        out.kind = RevMidiOutcome::Kind::Learned;
        // A known controller keeps its slot, so it can be relearned even when the map is full.
        if (entry >= 0) {
            map.midiTargets[entry] = target;
            out.stored = true;
        } else if (map.midiMapCount < kRevMidiMapCapacity) {
            map.midiCcs[map.midiMapCount] = cc;
            map.midiTargets[map.midiMapCount] = target;
            ++map.midiMapCount;
            out.stored = true;
        }
        out.targetId = target;
        return out;
    }
    if (entry < 0)
        return out;
    out.kind = RevMidiOutcome::Kind::Played;
    out.targetId = map.midiTargets[entry];
    out.value = value / 127.0;
    return out;
}

}  // namespace qelmar::reverb
