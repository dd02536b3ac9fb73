/*
 * Sets up and controls a stereo reverb built on eight feedback delay lines, with pre-delay,
 * diffusers, early taps, equalizers, ducking and a gate around them. BuildReverbSettings maps
 * normalized parameters to plain settings. updateCoefficients turns the settings member and the
 * sample rate into the delays, gains and filters used for rendering, so it has to run after
 * settings change. prepare sizes the memory first, then resets and updates. render picks an
 * instruction-set variant of one renderBlock template, and resetIfNotFinite recovers when tracked
 * state stops being finite.
 */
#include "reverb/reverb_engine.h"
#include "reverb/rev_render_stages.h"
#include "reverb/rev_lfo.h"
#include "reverb/rev_math.h"
#include "framework/fast_tanh.h"
#include "framework/cpu_features.h"
#include "framework/dsp_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace qelmar::reverb {

namespace {

// Room model 4 is neutral, with factor 1.0 in both this table and kRoomDecay.
constexpr double kRoomSize[14] = {0.35, 0.45, 0.55, 0.7, 1.0, 1.15, 1.3, 1.45, 1.6, 1.75, 1.9, 2.05, 2.2, 2.4};
constexpr double kRoomDecay[14] = {0.55, 0.65, 0.75, 0.88, 1.0, 1.1, 1.22, 1.35, 1.5, 1.65, 1.85, 2.05, 2.3, 2.6};
constexpr double kLineRatio[8] = {1.0, 1.127, 1.271, 1.413, 1.567, 1.723, 1.891, 2.057};
// One probe per decay band, each lying between the neighbouring crossover edges: 250 Hz sits
// between 120 and 400 Hz. The band's decay time is taken from the equalizer curve at that one
// frequency.
constexpr double kProbeHz[6] = {60.0, 250.0, 700.0, 2200.0, 6000.0, 14000.0};
constexpr double kCrossoverHz[5] = {120.0, 400.0, 1500.0, 4000.0, 9000.0};
// Pre-delay note lengths in beats, indexed by predelaySync 1..4; entry 0 stands for no sync.
constexpr double kSyncBeats[5] = {0.0, 1.0, 0.5, 0.25, 0.125};
constexpr double kEarlyTapMs[6] = {7.0, 11.0, 13.0, 17.0, 19.0, 23.0};
// The six gains add up to 1, which leaves the overall early level to earlyLevel_.
constexpr double kEarlyTapGain[6] = {0.2627118644067796, 0.21186440677966098, 0.17796610169491522,
                                     0.1440677966101695, 0.11440677966101694, 0.08898305084745761};

// Style factors: decay time, damping frequency, modulation depth, diffusion, early level.
struct StyleFactors {
    double decay, damping, modulation, diffusion, early;
};
constexpr StyleFactors kStyles[3] = {
    {1.0, 1.0, 1.0, 1.0, 1.0},    // modern
    {1.15, 0.85, 1.6, 1.0, 1.0},  // vintage
    {0.85, 1.0, 0.6, 1.25, 0.5},  // plate
};

// Adds a half and truncates, so 2.6 becomes 3. This rounds to nearest only for values that are not
// negative.
int32_t RoundedInt(double plain)
{
    return static_cast<int32_t>(plain + 0.5);
}

// first is the id of the band's first parameter; the kRevBand offsets select the others, both for
// the array index and for the conversion.
ReverbBand BuildBand(const double* n, int first)
{
    ReverbBand b;
    b.on = n[first + kRevBandOn] > 0.5;
    b.type = RoundedInt(RevNormalizedToPlain(first + kRevBandType, n[first + kRevBandType]));
    b.freqHz = RevNormalizedToPlain(first + kRevBandFreq, n[first + kRevBandFreq]);
    b.gain = RevNormalizedToPlain(first + kRevBandGain, n[first + kRevBandGain]);
    b.q = RevNormalizedToPlain(first + kRevBandQ, n[first + kRevBandQ]);
    return b;
}

void Assign(StereoBiquad& section, const BiquadDesign& d)
{
    section.b0 = d.b0;
    section.b1 = d.b1;
    section.b2 = d.b2;
    section.a1 = d.a1;
    section.a2 = d.a2;
}

// Coefficients that jump while a section keeps its state can make it grow without bound when
// the jumps repeat (a state of one filter is no state of another): a section whose type changes,
// or whose frequency, Q or gain moves by more than a small step at once, starts clean. Small
// steps, as automation makes them, keep the state.
bool IsFrequencyJump(double from, double to)
{
    // The limit is a quarter octave either way, a ratio of about 1.19: 1000 to 1180 keeps the
    // state, 1000 to 1200 does not. The negated test also makes zero, negative and NaN inputs
    // count as a jump. IsFilterJump uses it for Q as well.
    return !(from > 0.0 && to > 0.0 && std::fabs(std::log2(to / from)) <= 0.25);
}

bool IsFilterJump(const ReverbBand& from, const ReverbBand& to)
{
    return from.type != to.type || IsFrequencyJump(from.freqHz, to.freqHz) || IsFrequencyJump(from.q, to.q) ||
           std::fabs(to.gain - from.gain) > 3.0;
}

template <typename T>
void Zero(std::vector<T>& v)
{
    // Overwrites in place and keeps the size, so reset does not reallocate.
    std::fill(v.begin(), v.end(), T(0));
}

}  // namespace

// n is indexed by parameter id and must reach the last band of both equalizers. Switches are on
// strictly above 0.5.
ReverbSettings BuildReverbSettings(const double* n)
{
    auto plain = [n](int id) { return RevNormalizedToPlain(id, n[id]); };
    ReverbSettings s;
    s.size = plain(kRevSize);
    s.rt60 = plain(kRevRt60);
    s.predelayMs = plain(kRevPredelay);
    s.diffusionPct = plain(kRevDiffusion);
    s.dampingHz = plain(kRevDamping);
    s.hpfHz = plain(kRevHpf);
    s.lpfHz = plain(kRevLpf);
    s.widthPct = plain(kRevWidth);
    s.earlyPct = plain(kRevEarly);
    s.modDepth = plain(kRevModDepth);
    s.spacePct = plain(kRevSpace);
    s.roomModel = RoundedInt(plain(kRevRoomModel));
    s.decayRatePct = plain(kRevDecayRate);
    s.style = RoundedInt(plain(kRevStyle));
    s.thicknessPct = plain(kRevThickness);
    s.distancePct = plain(kRevDistance);
    s.brightnessPct = plain(kRevBrightness);
    s.characterPct = plain(kRevCharacter);
    s.mixPct = plain(kRevMix);
    // Wet and dry are linear and add up to 1: a mix of 30 gives 0.3 wet and 0.7 dry.
    s.wetGain = s.mixPct / 100.0;
    s.dryGain = 1.0 - s.wetGain;
    s.predelaySync = RoundedInt(plain(kRevPredelaySync));
    s.predelayOffsetPct = plain(kRevPredelayOffset);
    s.duckingPct = plain(kRevDucking);
    s.autoGateOn = n[kRevAutoGateOn] > 0.5;
    s.gateHoldMs = plain(kRevGateHold);
    s.gateSync = RoundedInt(plain(kRevGateSync));
    s.freeze = n[kRevFreeze] > 0.5;
    s.lockMix = n[kRevLockMix] > 0.5;
    s.bpm = plain(kRevBpm);
    for (int b = 0; b < kRevBandCount; ++b) {
        // A band takes five consecutive ids, hence the stride of 5.
        s.decayEq[b] = BuildBand(n, kRevDecayEqFirst + 5 * b);
        s.postEq[b] = BuildBand(n, kRevPostEqFirst + 5 * b);
    }
    return s;
}

// Second-order equalizer section by the well-known bilinear cookbook formulas: type 1 is a low
// shelf, 2 a high shelf, 3 a notch that ignores gain, and other values give a peak.
void DesignBiquad(BiquadDesign& out, int type, double fs, double freqHz, double gainDb, double q)
{
    // Holding the frequency to 0.45 of the sample rate keeps w below pi, and the floor on q keeps
    // alpha from dividing by zero.
    const double w = kTwoPi * std::min(freqHz, 0.45 * fs) / fs;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(q, 0.05));
    // A is the square root of the linear gain, because a peak reaches A * A at its centre. For 6
    // dB, A is about 1.413 and the centre gain about 1.995.
    const double A = std::pow(10.0, gainDb / 40.0);
    double b0, b1, b2, a0, a1, a2;
    if (type == 3) {
        b0 = 1.0;
        b1 = -2.0 * cw;
        b2 = 1.0;
        a0 = 1.0 + alpha;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha;
    } else if (type == 1 || type == 2) {
        const double sa = 2.0 * std::sqrt(A) * alpha;
        if (type == 1) {
            b0 = A * ((A + 1.0) - (A - 1.0) * cw + sa);
            b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cw);
            b2 = A * ((A + 1.0) - (A - 1.0) * cw - sa);
            a0 = (A + 1.0) + (A - 1.0) * cw + sa;
            a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cw);
            a2 = (A + 1.0) + (A - 1.0) * cw - sa;
        } else {
            b0 = A * ((A + 1.0) + (A - 1.0) * cw + sa);
            b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cw);
            b2 = A * ((A + 1.0) + (A - 1.0) * cw - sa);
            a0 = (A + 1.0) - (A - 1.0) * cw + sa;
            a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cw);
            a2 = (A + 1.0) - (A - 1.0) * cw - sa;
        }
    } else {
        b0 = 1.0 + alpha * A;
        b1 = -2.0 * cw;
        b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A;
        a1 = -2.0 * cw;
        a2 = 1.0 - alpha / A;
    }
    // Dividing by a0 makes the leading denominator coefficient 1, which BiquadDesignMagnitudeDb
    // assumes.
    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = a1 / a0;
    out.a2 = a2 / a0;
}

// Evaluates the transfer function on the unit circle at w radians per sample. The sine terms carry
// the opposite sign in both numerator and denominator, which does not affect the magnitude. The
// floors keep the division and the logarithm finite, for example at the centre of a notch.
double BiquadDesignMagnitudeDb(const BiquadDesign& d, double w)
{
    const double c1 = std::cos(w), s1 = std::sin(w);
    const double c2 = std::cos(2.0 * w), s2 = std::sin(2.0 * w);
    const double nr = d.b0 + d.b1 * c1 + d.b2 * c2;
    const double ni = d.b1 * s1 + d.b2 * s2;
    const double dr = 1.0 + d.a1 * c1 + d.a2 * c2;
    const double di = d.a1 * s1 + d.a2 * s2;
    const double mag2 = (nr * nr + ni * ni) / std::max(dr * dr + di * di, 1e-12);
    return GainToDb(std::max(std::sqrt(mag2), 1e-9));
}

ReverbEngine::ReverbEngine()
{
    // Spreads the eight phases evenly, an eighth of a turn apart, so the lines are not modulated
    // in step.
    for (int k = 0; k < kLines; ++k)
        lfoPhase_[k] = kTwoPi * k / 8.0;
}

void ReverbEngine::prepare(double sr)
{
    // Written as a negation so that NaN falls back to 48000 as well as zero and negative rates.
    if (!(sr > 0.0))
        sr = 48000.0;
    sampleRate_ = sr;
    // 2.2 seconds plus 8 spare frames. updateCoefficients limits line delays to lineLength_ - 8,
    // so this has to be set before it runs.
    lineLength_ = static_cast<int32_t>(2.2 * sr) + 8;
    // The eight lines as one ring of frames (eight samples, line k at k), one frame longer than
    // the ring: a copy of frame 0 for the interpolated read.
    lines_.assign(static_cast<size_t>(kLines) * (static_cast<size_t>(lineLength_) + 1), 0.0f);
    const size_t preSize = static_cast<size_t>(static_cast<int64_t>(4.0 * sr) + 8);
    preDelayL_.assign(preSize, 0.0f);
    preDelayR_.assign(preSize, 0.0f);
    earlyRing_.assign(static_cast<size_t>(static_cast<int64_t>(0.12 * sr) + 8), 0.0f);
    for (auto& d : diffuser_)
        d.assign(kDiffuserSize, 0.0f);
    reset();
    updateCoefficients();
}

// Clears signal memory and running state but leaves the coefficients alone. tailEnergy_, duckGain_
// and the two peaks are not touched here; resetIfNotFinite sets those itself.
void ReverbEngine::reset()
{
    for (int k = 0; k < kLines; ++k) {
        lineWrite_[k] = 0;
        dampZ1_[k] = 0.0;
        // The modulation phases restart only here, never on a coefficient update.
        lfoPhase_[k] = kTwoPi * k / 8.0;
        lfoSin_[k] = lfoCos_[k] = 0.0;
        for (int j = 0; j < kCrossovers; ++j)
            crossoverState_[j][k] = 0.0;
    }
    lfoRun_ = 0;
    Zero(lines_);
    Zero(preDelayL_);
    Zero(preDelayR_);
    preDelayWrite_ = 0;
    Zero(earlyRing_);
    earlyWrite_ = 0;
    for (int s = 0; s < 2; ++s) {
        Zero(diffuser_[s]);
        diffuserWrite_[s] = 0;
    }
    const RevPair zero = {0.0, 0.0};
    hpf_.z1 = hpf_.z2 = lpf_.z1 = lpf_.z2 = zero;
    for (StereoBiquad& b : postEq_)
        b.z1 = b.z2 = zero;
    analyser_.reset();
    for (float& v : spectrum_)
        v = 0.0f;
    duckEnv_ = 0.0;
    gateEnv_ = 0.0;
    gateGain_ = 1.0;
    gateHold_ = 0;
    freezeSnap_ = true;
}

// Coefficients that depend on the sample rate alone.
void ReverbEngine::updateRateCoefficients()
{
    const double sr = sampleRate_;
    for (int k = 0; k < kLines; ++k) {
        lfoStep_[k] = kTwoPi * (0.31 + 0.07 * k) / sr;
        // The left and right sign patterns agree on four lines and differ on four. Their products
        // cancel to zero, which keeps the two outputs from being copies of each other.
        outWeightL_[k] = (k % 2 == 1) ? 0.9 : -0.9;
        outWeightR_[k] = (k == 2 || k == 3 || k == 6 || k == 7) ? 0.9 : -0.9;
    }
    // At 48000 Hz the two delays are 206 and 340 samples. The cap bounds them at high sample
    // rates.
    diffuserDelay_[0] = std::min(static_cast<int32_t>(0.0043 * sr), 2046);
    diffuserDelay_[1] = std::min(static_cast<int32_t>(0.0071 * sr), 2046);
    duckReference_ = 0.25;
    // Per-sample factor of an exponential release that falls to 1/e in 0.12 s; the two gate
    // factors below do the same for 0.02 s and 0.06 s.
    duckRelease_ = std::exp(-1.0 / (0.12 * sr));
    gateThreshold_ = 0.004;
    gateEnvRelease_ = std::exp(-1.0 / (0.02 * sr));
    gateClose_ = std::exp(-1.0 / (0.06 * sr));
    for (int j = 0; j < kCrossovers; ++j)
        crossoverCoef_[j] = 1.0 - std::exp(-kTwoPi * kCrossoverHz[j] / sr);
    analyser_.design(sr);
    for (int t = 0; t < kEarlyTaps; ++t)
        earlyTapGain_[t] = kEarlyTapGain[t];
    // Records the rate these values belong to, so updateCoefficients repeats this work only after
    // the rate changes.
    analyserRate_ = sr;
}

// Recomputes what depends on settings. The order matters: decay time and line delays come first,
// because the line gains, input gain and decay equalizer are derived from them.
void ReverbEngine::updateCoefficients()
{
    const double sr = sampleRate_;
    const ReverbSettings& s = settings;
    if (analyserRate_ != sr)
        updateRateCoefficients();
    // Clamped because the value indexes the 14-entry room tables; style is clamped likewise for
    // its three entries.
    const int m = std::min(std::max(s.roomModel, 0), 13);
    const StyleFactors& style = kStyles[std::min(std::max(s.style, 0), 2)];

    // Decay time.
    decayTime_ = std::max(s.decayRatePct / 100.0 * s.rt60 * kRoomDecay[m] * style.decay, 0.05);
    // Maps the requested decay time to the one used for the loop gains: 0.87 s gives 1 s, and 2 s
    // gives about 2.37 s.
    const double teff = std::max(std::pow(std::max(decayTime_, 0.05) / 0.87, 1.0351966873706004), 0.05);

    // Line delays and gains.
    const double spaceFactor = s.spacePct > 0.0 ? 0.6 + 0.8 * std::min(s.spacePct, 100.0) / 100.0 : 0.6;
    const double base = std::max(spaceFactor * s.size * kRoomSize[m], 1.0) / 343.0 * sr;
    const double maxDelay = static_cast<double>(lineLength_ - 8);
    double gainSum = 0.0, liveGainSum = 0.0;
    for (int k = 0; k < kLines; ++k) {
        const double delay = std::min(kLineRatio[k] * base, maxDelay);
        // Compared before the old delay is overwritten; a change on one line is enough to mark the
        // freeze hold stale.
        if (delay != lineDelay_[k])
            freezeHoldStale_ = true;
        lineDelay_[k] = delay;
        // Gain per pass that makes the loop fall 60 dB in teff seconds. With a delay of 4800
        // samples at 48000 Hz and teff of 1 s it is 10^-0.3, about 0.501, and ten passes take one
        // second. The cap holds the gain below 1, so the loop still decays.
        liveLineGain_[k] = std::min(std::pow(10.0, -3.0 * lineDelay_[k] / (sr * teff)), 0.9995);
        // Freeze replaces the gain in use, while the live copy keeps the value that applies
        // without freeze.
        lineGain_[k] = s.freeze ? kFrozenGain : liveLineGain_[k];
        gainSum += lineGain_[k];
        liveGainSum += liveLineGain_[k];
    }

    // Damping: one-pole low-pass per line.
    const double brightFactor = s.brightnessPct > 0.0 ? 0.35 + 1.3 * std::min(s.brightnessPct, 100.0) / 100.0 : 0.35;
    double fc = style.damping * brightFactor * s.dampingHz;
    // The sample-rate limit comes last so that it wins over the 400 Hz floor.
    fc = std::min(fc, 20000.0);
    fc = std::max(fc, 400.0);
    fc = std::min(fc, 0.45 * sr);
    const double wd = std::exp(-kTwoPi * fc / sr);
    // The two coefficients add up to 1, so the low-pass passes DC unchanged and low frequencies
    // decay by the line gain alone.
    dampB0_ = 1.0 - wd;
    dampW_ = wd;

    // Input gain.
    const double meanGain = gainSum / kLines;
    // A higher loop gain builds up more energy, so less input is fed in: a mean gain of 0.9 gives
    // 3.2 * sqrt(0.19), about 1.39. The 0.05 floor keeps long decays from losing their input.
    // Freeze feeds nothing in.
    inputGain_ = s.freeze ? 0.0 : 3.2 * std::sqrt(std::max(1.0 - meanGain * meanGain, 0.05));
    const double liveMeanGain = liveGainSum / kLines;
    liveInputGain_ = 3.2 * std::sqrt(std::max(1.0 - liveMeanGain * liveMeanGain, 0.05));

    const double cf = 0.4 + 1.2 * std::min(std::max(s.characterPct, 0.0), 100.0) / 100.0;

    // The cap keeps the diffuser feedback below 1. Plate at 100 % diffusion would otherwise reach
    // 0.85 * 1.25 = 1.0625.
    diffusion_ = std::min(0.85 * s.diffusionPct / 100.0 * style.diffusion * (1.0 + 0.25 * s.thicknessPct / 100.0), 0.9);

    // Pre-delay.
    double preMs = s.predelayMs;
    if (s.predelaySync >= 1) {
        const double note = s.predelaySync <= 4 ? kSyncBeats[s.predelaySync] : 0.0;
        // At 120 bpm a beat lasts 500 ms, so sync 2 with a 100 % offset gives 250 ms. Sync values
        // above 4 have a note length of 0 and end at the one-sample minimum.
        preMs = (60000.0 / std::max(s.bpm, 20.0)) * note * std::min(std::max(s.predelayOffsetPct / 100.0, 0.5), 2.0);
    }
    int32_t pre = static_cast<int32_t>(preMs * 0.001 * sr);
    if (pre < 2)
        pre = 1;
    // Tempo sync can ask for more than the ring holds: 20 bpm, a full beat and a 200 % offset make
    // 6 s against a ring of about 4 s. The result is held inside the ring and is at least one
    // sample.
    preDelaySamples_ = std::max(std::min(pre, preDelayRingSize() - 2), 1);

    lfoDepth_ = std::min(std::max(s.modDepth, 0.0), 1.0) * 0.006 * cf * style.modulation;
    width_ = s.widthPct / 100.0;

    // Early reflections.
    const double d = std::min(std::max(s.distancePct, 0.0), 100.0) / 100.0;
    earlyLevel_ = s.earlyPct / 100.0 * 0.6 * cf * (1.0 - 0.55 * d) * style.early;
    for (int t = 0; t < kEarlyTaps; ++t) {
        const int32_t tap = static_cast<int32_t>(kEarlyTapMs[t] * (1.0 + 1.6 * d) * 0.001 * sr);
        earlyTapDelay_[t] = std::max(std::min(tap, earlyRingSize() - 2), 0);
    }

    drive_ = s.thicknessPct > 0.0 ? 1.0 + 2.5 * std::min(s.thicknessPct, 100.0) / 100.0 : 1.0;
    duckAmount_ = s.duckingPct > 0.0 ? std::min(s.duckingPct, 100.0) / 100.0 : 0.0;

    // Output filters (Q = 1/sqrt(2)).
    {
        // alpha is sin(w) / (2Q), and 2Q is the square root of 2 here. The factor 1 + alpha is a0,
        // divided out of each coefficient; the low-pass below is built the same way.
        const double w = kTwoPi * std::min(0.45 * sr, s.hpfHz) / sr;
        const double cw = std::cos(w), alpha = std::sin(w) / 1.41421356;
        StereoBiquad& h = hpf_;
        h.b0 = h.b2 = (1.0 + cw) / 2.0 / (1.0 + alpha);
        h.b1 = -(1.0 + cw) / (1.0 + alpha);
        h.a1 = -2.0 * cw / (1.0 + alpha);
        h.a2 = (1.0 - alpha) / (1.0 + alpha);
    }
    {
        const double w = kTwoPi * std::min(0.45 * sr, s.lpfHz) / sr;
        const double cw = std::cos(w), alpha = std::sin(w) / 1.41421356;
        StereoBiquad& l = lpf_;
        l.b0 = l.b2 = (1.0 - cw) / 2.0 / (1.0 + alpha);
        l.b1 = (1.0 - cw) / (1.0 + alpha);
        l.a1 = -2.0 * cw / (1.0 + alpha);
        l.a2 = (1.0 - alpha) / (1.0 + alpha);
    }

    // Decay equalizer: band gains per crossover band and line.
    decayEqActive_ = false;
    for (int b = 0; b < kDecayBands; ++b) {
        const ReverbBand& band = s.decayEq[b];
        decayEqDesign_[b] = BiquadDesign{};
        if (band.on) {
            decayEqActive_ = true;
            // An eighth of the band gain shapes the decay, so 24 dB becomes 3 dB, limited to 12 dB
            // either way.
            const double g = std::min(std::max(band.gain * 0.125, -12.0), 12.0);
            DesignBiquad(decayEqDesign_[b], band.type, sr, band.freqHz, g, band.q);
        }
    }
    if (decayEqActive_) {
        for (int j = 0; j < kDecayBands; ++j) {
            const double w = kTwoPi * std::min(0.45 * sr, kProbeHz[j]) / sr;
            double sumDb = 0.0;
            for (int b = 0; b < kDecayBands; ++b)
                if (s.decayEq[b].on)
                    sumDb += BiquadDesignMagnitudeDb(decayEqDesign_[b], w);
            // Every 6 dB at the probe frequency doubles the decay time, and -6 dB halves it. The
            // contributions of all bands that are on are summed first, since neighbouring bands
            // overlap.
            const double tj = std::min(std::max(std::pow(2.0, sumDb / 6.0) * teff, 0.05), 60.0);
            for (int k = 0; k < kLines; ++k) {
                liveBandGain_[j][k] = std::min(std::pow(10.0, -3.0 * lineDelay_[k] / (sr * tj)), 0.995);
                bandGain_[j][k] = s.freeze ? kFrozenGain : liveBandGain_[j][k];
            }
        }
    } else {
        for (int j = 0; j < kDecayBands; ++j)
            for (int k = 0; k < kLines; ++k) {
                // With the equalizer off each band gets its line's own gain, so the band tables
                // never hold values from an earlier setting.
                bandGain_[j][k] = lineGain_[k];
                liveBandGain_[j][k] = liveLineGain_[k];
            }
    }

    // Post equalizer.
    postEqActive_ = false;
    for (int b = 0; b < kRevBandCount; ++b) {
        const ReverbBand& band = s.postEq[b];
        // A band that is off hands the default design to Assign below.
        BiquadDesign design;
        if (band.on) {
            postEqActive_ = true;
            DesignBiquad(design, band.type, sr, band.freqHz, band.gain, band.q);
        }
        if (band.on) {
            // The comparison is with the band as last built while on, so a long sweep in small
            // steps keeps its state. A band switched back on is measured against its settings
            // before it was switched off. The state is cleared before the new coefficients go in.
            if (IsFilterJump(postEqBuilt_[b], band))
                ClearState(postEq_[b]);
            postEqBuilt_[b] = band;
        }
        Assign(postEq_[b], design);
    }
}

// Estimates from the current coefficients how many samples the output takes to fall 60 dB after
// the input stops. Stages in series add their times; parallel paths count by the longest.
uint32_t ReverbEngine::tailSamples() const
{
    if (settings.freeze)
        return kReverbInfiniteTail;
    // Passes of a loop with gain g until it has fallen 60 dB, times the loop's delay.
    auto ring = [](double g, double delay) {
        // Passes needed are -3 / log10(g): a gain of 0.5 takes about 9.97, so a delay of 4800
        // rings for roughly 47800 samples. Gains of 0 or from 1 up return 0, as the formula has no
        // usable result there.
        g = std::fabs(g);
        return g > 0.0 && g < 1.0 ? -3.0 / std::log10(g) * delay : 0.0;
    };
    double lines = 0.0;
    for (int k = 0; k < kLines; ++k) {
        // One pass to reach the output, then the decay of the slowest band.
        double slowest = ring(lineGain_[k], lineDelay_[k]);
        if (decayEqActive_)
            for (int j = 0; j < kDecayBands; ++j)
                slowest = std::max(slowest, ring(bandGain_[j][k], lineDelay_[k]));
        lines = std::max(lines, lineDelay_[k] + slowest);
    }
    double diffusion = 0.0;
    for (int s = 0; s < 2; ++s)
        diffusion += ring(diffusion_, diffuserDelay_[s]);
    int32_t early = 0;
    for (int t = 0; t < kEarlyTaps; ++t)
        early = std::max(early, earlyTapDelay_[t]);
    // Early taps and delay lines run side by side, so the longer one counts, after the pre-delay
    // and diffusers.
    const double total = std::ceil(preDelaySamples_ + diffusion + std::max(lines, static_cast<double>(early)));
    // The limit keeps the conversion within uint32_t; a NaN total fails the comparison and takes
    // the limit too.
    return total < 4.0e9 ? static_cast<uint32_t>(total) : static_cast<uint32_t>(4.0e9);
}

// Nothing may keep a state that is no longer finite.
void ReverbEngine::resetIfNotFinite()
{
    // Looks at envelopes, meters and per-line filter states rather than scanning the delay memory;
    // one bad value triggers a full reset, which clears that memory too.
    bool finite = std::isfinite(tailEnergy_) && std::isfinite(duckEnv_) && std::isfinite(duckGain_) &&
                  std::isfinite(gateEnv_) && std::isfinite(gateGain_) && std::isfinite(inputPeak_) &&
                  std::isfinite(outputPeak_);
    for (int k = 0; k < kLines; ++k) {
        finite = finite && std::isfinite(dampZ1_[k]);
        for (int j = 0; j < kCrossovers; ++j)
            finite = finite && std::isfinite(crossoverState_[j][k]);
    }
    if (!finite) {
        reset();
        // reset leaves these alone, so a bad value here would trigger the reset again on the next
        // call. A duck gain of 1 means no ducking.
        tailEnergy_ = 0.0;
        inputPeak_ = outputPeak_ = 0.0;
        duckGain_ = 1.0;
    }
}

}  // namespace qelmar::reverb

namespace qelmar::reverb {

void ReverbEngine::renderPortable(float* const* buffers, int channels, int n)
{
    renderBlock<0>(buffers, channels, n);
}

#if defined(__x86_64__) || defined(__i386__)
// The target attribute lets this one function use AVX, so it must run only on a processor that has
// it; renderVariant sees to that.
__attribute__((target("avx"))) void ReverbEngine::renderAvx(float* const* buffers, int channels, int n)
{
    renderBlock<1>(buffers, channels, n);
}

namespace {
// Detected once during static initialization. A call made before that would read 0 and take the
// portable path.
const int kBestVariant = static_cast<int>(DetectCpuLevel());
}  // namespace

int ReverbEngine::bestRenderVariant()
{
    return kBestVariant;
}

void ReverbEngine::renderVariant(int variant, float* const* buffers, int channels, int n)
{
    // A request above the processor's level is lowered to that level: variant 3 on a level 1
    // processor runs renderAvx. Zero and negative values reach the portable code.
    switch (variant < kBestVariant ? variant : kBestVariant) {
    case 3:
        renderAvx512(buffers, channels, n);
        break;
    case 2:
        renderAvx2(buffers, channels, n);
        break;
    case 1:
        renderAvx(buffers, channels, n);
        break;
    default:
        renderPortable(buffers, channels, n);
        break;
    }
}

void ReverbEngine::render(float* const* buffers, int channels, int n)
{
    renderVariant(variantLimit_, buffers, channels, n);
}
#else
// On other processors the portable code is the one variant, so the requested number is ignored.
int ReverbEngine::bestRenderVariant()
{
    return 0;
}

void ReverbEngine::renderVariant(int, float* const* buffers, int channels, int n)
{
    renderPortable(buffers, channels, n);
}

void ReverbEngine::render(float* const* buffers, int channels, int n)
{
    renderPortable(buffers, channels, n);
}
#endif

}  // namespace qelmar::reverb
