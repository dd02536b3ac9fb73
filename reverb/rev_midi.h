// The MIDI controller map: learn and play rules for controller events.
#pragma once

#include <cstdint>

namespace qelmar::reverb {

constexpr int kRevMidiMapCapacity = 16;
constexpr int kRevMidiFirstTarget = 1;  // learnable parameter ids 1..12
constexpr int kRevMidiLastTarget = 12;

struct RevMidiMap {
    int32_t midiTargets[kRevMidiMapCapacity] = {};
    int32_t midiCcs[kRevMidiMapCapacity] = {};
    int32_t midiMapCount = 0;
};

// Index of the entry for cc, or -1.
int RevMidiMapFind(const RevMidiMap& map, int cc);

// True when count is 0..16 and the first count entries hold distinct controllers 0..127
// mapped to targets 1..12.
bool RevMidiMapValid(const RevMidiMap& map);

// Learn target id of the normalized value of parameter 225: integer part of (n * 255 + 0.5).
int RevLearnTargetId(double normalized);

struct RevMidiOutcome {
    enum class Kind {
        Ignored,  // nothing changes
        Learned,  // learning ends; stored tells whether the map took the pair
        Played,   // targetId is set to value
    };
    Kind kind = Kind::Ignored;
    bool stored = false;
    int32_t targetId = 0;
    double value = 0.0;  // played: value / 127
};

// One controller event (cc 0..127, value as the event carries it). While learning, a target
// outside 1..12 ignores the event; otherwise the entry for cc is set or appended (a full map
// stores nothing) and learning ends. While playing, a controller without an entry is ignored.
RevMidiOutcome RevMidiHandleController(RevMidiMap& map, bool learning, double learnTargetNormalized, int cc, int value);

}  // namespace qelmar::reverb
