// Where the equalizer's view puts its controls in the 1180 x 700 design space, and which one
// a design point hits. The painters place what they draw with the same functions.
#pragma once

#include "eq/view/eq_view_model.h"

#include <cstdint>
#include <string>

namespace qelmar::eq {

// Graph bounds (inclusive).
constexpr double kEqGraphLeft = 36.0;
constexpr double kEqGraphRight = 1056.0;
constexpr double kEqGraphTop = 50.0;
constexpr double kEqGraphBottom = 502.0;

struct EqRect {
    double x = 0, y = 0, w = 0, h = 0;
    // x <= px < x + w and y <= py < y + h.
    bool contains(double px, double py) const { return px >= x && px < x + w && py >= y && py < y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    // The two share some area.
    bool overlaps(const EqRect& o) const { return x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h; }
};

// What a design point hits.
enum EqHitKind : int32_t {
    kEqHitNone = 0,
    kEqHitHandle = 1,
    kEqHitQRing = 2,
    kEqHitKnob = 4,
    kEqHitBypass = 7,
    kEqHitAB = 8,
    kEqHitUndo = 9,
    kEqHitReset = 10,
    kEqHitTypeChip = 11,
    kEqHitAddDelete = 12,
    kEqHitRange = 13,
    kEqHitDeleteMark = 14,
    kEqHitCurve = 15,
    kEqHitGraph = 16,
    kEqHitAudition = 17,
    kEqHitValueField = 18,
    kEqHitDynSwitch = 20,
    kEqHitPhaseInvert = 21,
    kEqHitAutoGain = 22,
    kEqHitRedo = 23,
    kEqHitMute = 24,
    kEqHitSolo = 25,
};

struct EqHit {
    int32_t kind = kEqHitNone;
    int32_t band = -1;
    int32_t index = -1;
};

// Graph x of a frequency (20 Hz at 36, 20 kHz at 1056), and back.
double EqGraphFreqToX(double freqHz);
double EqGraphXToFreq(double x);
// Graph y of a gain for the range R (+R at 50, -R at 502), and back.
double EqGraphGainToY(double gainDb, double rangeDb);
double EqGraphYToGain(double y, double rangeDb);

// Handle x of a frequency: the graph x kept 12 units inside both ends (48..1044).
double EqFreqToX(double freqHz);
// Handle y of a band: its gain when its type has one, else 0 dB, at the model's range.
double EqGainToY(const EqViewModel& model, int32_t band);

// The floating panel of the selected band (clamped to 0..7): above its handle, else below,
// else beside it; never over the handle, its delete mark or its Q button.
EqRect EqBandPanelRect(const EqViewModel& model);

struct EqPanelParts {
    EqRect freq;
    EqRect gain;
    EqRect q;
};
// The panel's three value fields.
EqPanelParts EqBandPanelParts(const EqViewModel& model);
// Dynamics row i of the panel: 0 threshold, 1 range, 2 attack, 3 release.
EqRect EqDynRowRect(const EqViewModel& model, int32_t row);
// The dynamics switch row of the panel.
EqRect EqDynSwitchRect(const EqViewModel& model);
EqRect EqAuditionRect(const EqViewModel& model);
// The Q button and the delete mark of a band's handle, kept inside the graph: the Q button
// 52 units right of the handle (held within the graph's height) and the mark above right of
// it; both go to the left near the right edge, and the mark below the handle near the top.
// The painter and the hit test place them from here.
struct EqHandleMarks {
    EqRect qRing;
    EqRect deleteMark;
    bool left = false;  // both on the handle's left
};
EqHandleMarks EqHandleMarksOf(const EqViewModel& model, int32_t band);
// The Q ring beside a band's handle.
EqRect EqQRingRect(const EqViewModel& model, int32_t band);
// The delete mark beside the selected handle; empty unless that band is on.
EqRect EqDeleteMarkRect(const EqViewModel& model);

// Type chip i (0..9) of the bottom strip, right to left from x 1156.
EqRect EqTypeChipRect(int32_t chip);
EqRect EqAddBandRect();
EqRect EqDeleteBandRect();

// Arabic label of a type group (clamped to 0..9); the cut groups 3 and 4 carry " %d" of a
// slope above 0.
std::string TypeChipLabel(int32_t group, int32_t slope);
// Type group 0..9 of a band type (unknown types: 0).
int32_t TypeGroupOf(int32_t type);
// Band type of a group and, for the cut groups, a slope of 12, 24 or 48.
int32_t TypeFromGroup(int32_t group, int32_t slope);

EqHit EqHitTest(const EqViewModel& model, double px, double py);

// Summed response in dB at a frequency, at EqCurveSampleRate(model): 0 when bypassed;
// muted, off and (with any solo) unsoloed bands skipped; plus the output gain.
double EqSumResponseDb(const EqViewModel& model, double freqHz);

}  // namespace qelmar::eq
