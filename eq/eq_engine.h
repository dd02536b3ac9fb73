// The equalizer's audio engine: eight dynamic bands, smoothing, output gain and audition.
#pragma once

#include <cstdint>

#include "eq/eq_filter.h"
#include "eq/eq_lanes.h"

namespace qelmar::eq {

// One band's settings in plain units.
struct BandSetting {
    bool on = false;
    int32_t type = 0;
    double freqHz = 1000.0;
    double gainDb = 0.0;
    double q = 0.707;
    bool mute = false;
    bool solo = false;
    bool dynOn = false;
    double dynThresholdDb = -30.0;
    double dynRangeDb = 0.0;
    double dynAttackMs = 10.0;
    double dynReleaseMs = 120.0;
};

// Coefficients and transposed direct form II state.
struct BiquadSection : BiquadCoeffs {
    double s1 = 0.0;
    double s2 = 0.0;
};

struct SmoothedValue {
    double current = 0.0;
    double target = 0.0;
    double coefficient = 0.0;
};

// One glide step by factor k (coefficient^m). Near the target, rounding stops the value a few ulp
// short (target + d * k rounds back to target + d); a step that no longer moves it lands on the target.
inline void GlideStep(SmoothedValue& v, double k)
{
    const double next = v.target + (v.current - v.target) * k;
    v.current = next == v.current ? v.target : next;
}

class EqEngine {
public:
    static constexpr int kBands = 8;
    static constexpr int kSubBlock = 16;
    static constexpr int kRun = 128;  // samples filtered per pass while nothing glides
    // A band that starts or stops running fades between dry and filtered, and a band that
    // changes its shape cross-fades from the old sections to new ones started from silence,
    // linearly over this time: no stale or mismatched filter state is heard.
    static constexpr double kFadeSeconds = 0.003;
    // While the output gain (output and auto gain) has more than this to glide, the fades follow
    // its glide instead, so that a band's new state is heard only as its new gain arrives.
    static constexpr double kLinkDb = 0.01;

    EqEngine();

    // Clears all filter states, sets the 15 ms smoothing, jumps the smoothers to their targets,
    // redesigns every band and recomputes the auto gain.
    void prepare(double fs);

    // Filters the first channelCount (at most 2) buffers in place.
    void processBlock(double* const* channels, int32_t channelCount, int32_t sampleCount);

    void updateBandCoefficients(int32_t band);
    void updateActiveBands();
    // Negated mean of the summed response at 24 points, clamped to -12..12 dB; also stored.
    double computeAutoGain();

    // On, not muted, and soloed when any band is soloed.
    bool isActive(int32_t band) const;
    // Nothing glides and no dynamics run: blocks are filtered in long runs.
    bool isSteady() const;
    // Sets auditionBand and clears both audition states.
    void setAuditionBand(int32_t band);
    // The shape a band's sections run now: its type, except while a change of shape fades.
    int32_t runningType(int32_t band) const { return runType_[band]; }
    // How much of a band's filtered signal is heard (0 = dry, 1 = filtered only).
    double wet(int32_t band) const { return wet_[band]; }
    // The shape a band is cross-fading to (-1: none), and the share of it heard.
    int32_t incomingType(int32_t band) const { return nextType_[band]; }
    double incomingShare(int32_t band) const { return xf_[band]; }

    double sampleRate = 44100.0;
    double outputDb = 0.0;
    double autoGainDb = 0.0;
    bool bypass = false;
    bool phaseInvert = false;
    bool autoGainOn = false;
    int32_t auditionBand = -1;
    BandSetting bands[kBands];
    BiquadSection sections[2][kBands][4];
    BiquadSection auditionSection[2];
    int32_t sectionCount[kBands];
    SmoothedValue freqSmooth[kBands];
    SmoothedValue gainSmooth[kBands];
    SmoothedValue qSmooth[kBands];
    SmoothedValue outputSmooth;
    BiquadSection detector[2][kBands];
    double envelopeDb[kBands];
    double dynGainDb[kBands];

private:
    // Caches of work whose result cannot change while its inputs stay the same.
    struct DesignKey {
        bool valid = false;
        int32_t type = 0;
        double rate = 0.0, freq = 0.0, gain = 0.0, q = 0.0;
        int32_t count = 1;
        bool ownExp = false;          // a moving Bell's gain through Exp10Small
        double c = 1.0, alpha = 0.0;  // a Bell's cosine and alpha: only its gain may then change
    };
    struct DetectorKey {
        bool valid[2] = {false, false};
        double rate = 0.0, freq = 0.0, q = 0.0;
        double rawFreq = -1.0, rawQ = -1.0;  // the smoothed values these came from
    };
    struct DynCoeffKey {
        bool valid = false;
        int32_t m = 0;
        double rate = 0.0, attackMs = 0.0, releaseMs = 0.0;
        double aA = 0.0, aR = 0.0;
    };

    bool anySolo() const;
    void processBlockBody(double* const* channels, int32_t channelCount, int32_t sampleCount);
    double outputGain();
    void processAudition(double* const* channels, int32_t channelCount, int32_t sampleCount);
    void processSubBlock(double* const* channels, int32_t channelCount, int32_t offset, int32_t m);
    // Whether nothing but the dynamics of active Bells moves (every such Bell redesigned from its
    // gain alone, no glide, no fade): then whole sub-blocks may run as a dynamic run. Sets up what
    // the first of them would.
    bool prepareDynamicRun(int32_t channelCount);
    // steps (up to DynamicLanesIo::kMaxSteps) whole sub-blocks from offset: the bits of as many
    // processSubBlock calls.
    void processDynamicRun(double* const* channels, int32_t channelCount, int32_t offset, int32_t steps);
    void fillDynamicLanes(DynamicLanesIo& io, uint32_t dynBands, int32_t m, bool* gainOnly);
    double smoothingFactor(double coefficient, int32_t m);
    void prepareDetector(int32_t band, int32_t channelCount);
    // Runs the detectors of the bands in dynBands (bit b: band b) over the sub-block; peaks[b] is
    // band b's largest |output| over its channels (any value for the other bands).
    void detectorPeaks(uint32_t dynBands, const double* x0, const double* x1, int32_t channelCount, int32_t m,
                       double* peaks);
    double wetTarget(int32_t band) const { return isActive(band) ? 1.0 : 0.0; }
    void designIncoming(int32_t band);
    // Moves the fades by one sub-block of m samples; switches shapes and clears states at silence.
    // outputBeforeDb: the output gain before this sub-block's glide step.
    void stepFades(int32_t m, double outputBeforeDb);
    bool anyFade() const;
    // After filtering: a finished cross-fade makes the new sections the band's own.
    void finishCrossFades();
    void filterStereo(double* x0, double* x1, int32_t m, double g);
    void filterMono(double* x0, int32_t m, double g);
    // Band by band with the fading bands mixed dry to filtered sample by sample.
    void filterFading(double* const* x, int32_t channelCount, int32_t m, double g);
    void clearBandState(int32_t band);

    int32_t runType_[kBands] = {};
    double wet_[kBands] = {};
    // The current sub-block's fades: from *From_ at its start to *To_ at its end.
    double mixFrom_[kBands] = {};
    double mixTo_[kBands] = {};
    // Cross-fade to a new shape: its sections (states from silence), type and share.
    BiquadSection incoming_[2][kBands][4];
    int32_t nextType_[kBands] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t nextCount_[kBands] = {};
    double xf_[kBands] = {};
    double xfFrom_[kBands] = {};
    double xfTo_[kBands] = {};
    double fadeStep_ = 1.0 / (kFadeSeconds * 44100.0);
    // A fade that follows the output glide: from where both stood when it was linked, toward the
    // goals it was linked for; share is how much of the way it has gone.
    struct FadeLink {
        bool on = false;
        double fromDb = 0.0, toDb = 0.0;
        double wetFrom = 0.0, wetGoal = 0.0;
        double xfFrom = 0.0, xfGoal = -1.0;  // -1: no cross-fade
        double share = 0.0;
    };
    FadeLink link_[kBands];
    DesignKey designKey_[kBands];
    EqTrigCache trig_[kBands][4];
    DetectorKey detectorKey_[kBands];
    // The detectors in lanes 2 * band + channel: coefficients b0, b1, b2, a1, a2 and states. The
    // states live here; detector[][] holds the coefficients.
    double detCoef_[5][2 * kBands] = {};
    double detS1_[2 * kBands] = {};
    double detS2_[2 * kBands] = {};
    DynCoeffKey dynKey_[kBands];
    double powCoef_[2] = {-1.0, -1.0};
    int32_t powM_[2] = {-1, -1};
    double powValue_[2] = {0.0, 0.0};
    int8_t soloInBlock_ = -1;  // inside processBlock: whether any band is soloed; -1 outside
    double gainDbCached_ = 0.0;
    double gainLinCached_ = 1.0;
};

}  // namespace qelmar::eq
