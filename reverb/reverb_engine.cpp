#include "reverb/reverb_engine.h"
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

constexpr double kRoomSize[14] = {0.35, 0.45, 0.55, 0.7, 1.0, 1.15, 1.3, 1.45, 1.6, 1.75, 1.9, 2.05, 2.2, 2.4};
constexpr double kRoomDecay[14] = {0.55, 0.65, 0.75, 0.88, 1.0, 1.1, 1.22, 1.35, 1.5, 1.65, 1.85, 2.05, 2.3, 2.6};
constexpr double kLineRatio[8] = {1.0, 1.127, 1.271, 1.413, 1.567, 1.723, 1.891, 2.057};
constexpr double kProbeHz[6] = {60.0, 250.0, 700.0, 2200.0, 6000.0, 14000.0};
constexpr double kCrossoverHz[5] = {120.0, 400.0, 1500.0, 4000.0, 9000.0};
constexpr double kFrozenGain = 0.99999;
constexpr double kFreezeGlideSeconds = 0.02;
constexpr double kSyncBeats[5] = {0.0, 1.0, 0.5, 0.25, 0.125};
constexpr double kEarlyTapMs[6] = {7.0, 11.0, 13.0, 17.0, 19.0, 23.0};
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

int32_t RoundedInt(double plain)
{
    return static_cast<int32_t>(plain + 0.5);
}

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
    return !(from > 0.0 && to > 0.0 && std::fabs(std::log2(to / from)) <= 0.25);
}

bool IsFilterJump(const ReverbBand& from, const ReverbBand& to)
{
    return from.type != to.type || IsFrequencyJump(from.freqHz, to.freqHz) || IsFrequencyJump(from.q, to.q) ||
           std::fabs(to.gain - from.gain) > 3.0;
}

void ClearState(StereoBiquad& section)
{
    section.z1 = section.z2 = RevPair{0.0, 0.0};
}

// A section whose state is no longer finite (or has run far beyond any signal) starts clean.
bool ClearIfDiverged(StereoBiquad& section)
{
    constexpr double kLimit = 1e12;
    if (std::fabs(section.z1[0]) < kLimit && std::fabs(section.z1[1]) < kLimit && std::fabs(section.z2[0]) < kLimit &&
        std::fabs(section.z2[1]) < kLimit)
        return false;
    ClearState(section);
    return true;
}

template <typename T>
void Zero(std::vector<T>& v)
{
    std::fill(v.begin(), v.end(), T(0));
}

}  // namespace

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
        s.decayEq[b] = BuildBand(n, kRevDecayEqFirst + 5 * b);
        s.postEq[b] = BuildBand(n, kRevPostEqFirst + 5 * b);
    }
    return s;
}

void DesignBiquad(BiquadDesign& out, int type, double fs, double freqHz, double gainDb, double q)
{
    const double w = kTwoPi * std::min(freqHz, 0.45 * fs) / fs;
    const double cw = std::cos(w);
    const double alpha = std::sin(w) / (2.0 * std::max(q, 0.05));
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
    out.b0 = b0 / a0;
    out.b1 = b1 / a0;
    out.b2 = b2 / a0;
    out.a1 = a1 / a0;
    out.a2 = a2 / a0;
}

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
    for (int k = 0; k < kLines; ++k)
        lfoPhase_[k] = kTwoPi * k / 8.0;
}

void ReverbEngine::prepare(double sr)
{
    if (!(sr > 0.0))
        sr = 48000.0;
    sampleRate_ = sr;
    lineLength_ = static_cast<int32_t>(2.2 * sr) + 8;
    // The eight rings one after another, each one sample longer than the ring: a copy of its
    // sample 0 for the interpolated read.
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
        outWeightL_[k] = (k % 2 == 1) ? 0.9 : -0.9;
        outWeightR_[k] = (k == 2 || k == 3 || k == 6 || k == 7) ? 0.9 : -0.9;
    }
    diffuserDelay_[0] = std::min(static_cast<int32_t>(0.0043 * sr), 2046);
    diffuserDelay_[1] = std::min(static_cast<int32_t>(0.0071 * sr), 2046);
    duckReference_ = 0.25;
    duckRelease_ = std::exp(-1.0 / (0.12 * sr));
    gateThreshold_ = 0.004;
    gateEnvRelease_ = std::exp(-1.0 / (0.02 * sr));
    gateClose_ = std::exp(-1.0 / (0.06 * sr));
    for (int j = 0; j < kCrossovers; ++j)
        crossoverCoef_[j] = 1.0 - std::exp(-kTwoPi * kCrossoverHz[j] / sr);
    analyser_.design(sr);
    for (int t = 0; t < kEarlyTaps; ++t)
        earlyTapGain_[t] = kEarlyTapGain[t];
    analyserRate_ = sr;
}

void ReverbEngine::updateCoefficients()
{
    const double sr = sampleRate_;
    const ReverbSettings& s = settings;
    if (analyserRate_ != sr)
        updateRateCoefficients();
    const int m = std::min(std::max(s.roomModel, 0), 13);
    const StyleFactors& style = kStyles[std::min(std::max(s.style, 0), 2)];

    // Decay time.
    decayTime_ = std::max(s.decayRatePct / 100.0 * s.rt60 * kRoomDecay[m] * style.decay, 0.05);
    const double teff = std::max(std::pow(std::max(decayTime_, 0.05) / 0.87, 1.0351966873706004), 0.05);

    // Line delays and gains.
    const double spaceFactor = s.spacePct > 0.0 ? 0.6 + 0.8 * std::min(s.spacePct, 100.0) / 100.0 : 0.6;
    const double base = std::max(spaceFactor * s.size * kRoomSize[m], 1.0) / 343.0 * sr;
    const double maxDelay = static_cast<double>(lineLength_ - 8);
    double gainSum = 0.0, liveGainSum = 0.0;
    for (int k = 0; k < kLines; ++k) {
        const double delay = std::min(kLineRatio[k] * base, maxDelay);
        if (delay != lineDelay_[k])
            freezeHoldStale_ = true;
        lineDelay_[k] = delay;
        liveLineGain_[k] = std::min(std::pow(10.0, -3.0 * lineDelay_[k] / (sr * teff)), 0.9995);
        lineGain_[k] = s.freeze ? kFrozenGain : liveLineGain_[k];
        gainSum += lineGain_[k];
        liveGainSum += liveLineGain_[k];
    }

    // Damping: one-pole low-pass per line.
    const double brightFactor = s.brightnessPct > 0.0 ? 0.35 + 1.3 * std::min(s.brightnessPct, 100.0) / 100.0 : 0.35;
    double fc = style.damping * brightFactor * s.dampingHz;
    fc = std::min(fc, 20000.0);
    fc = std::max(fc, 400.0);
    fc = std::min(fc, 0.45 * sr);
    const double wd = std::exp(-kTwoPi * fc / sr);
    dampB0_ = 1.0 - wd;
    dampW_ = wd;

    // Input gain.
    const double meanGain = gainSum / kLines;
    inputGain_ = s.freeze ? 0.0 : 3.2 * std::sqrt(std::max(1.0 - meanGain * meanGain, 0.05));
    const double liveMeanGain = liveGainSum / kLines;
    liveInputGain_ = 3.2 * std::sqrt(std::max(1.0 - liveMeanGain * liveMeanGain, 0.05));

    const double cf = 0.4 + 1.2 * std::min(std::max(s.characterPct, 0.0), 100.0) / 100.0;

    diffusion_ = std::min(0.85 * s.diffusionPct / 100.0 * style.diffusion * (1.0 + 0.25 * s.thicknessPct / 100.0), 0.9);

    // Pre-delay.
    double preMs = s.predelayMs;
    if (s.predelaySync >= 1) {
        const double note = s.predelaySync <= 4 ? kSyncBeats[s.predelaySync] : 0.0;
        preMs = (60000.0 / std::max(s.bpm, 20.0)) * note * std::min(std::max(s.predelayOffsetPct / 100.0, 0.5), 2.0);
    }
    int32_t pre = static_cast<int32_t>(preMs * 0.001 * sr);
    if (pre < 2)
        pre = 1;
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
            const double tj = std::min(std::max(std::pow(2.0, sumDb / 6.0) * teff, 0.05), 60.0);
            for (int k = 0; k < kLines; ++k) {
                liveBandGain_[j][k] = std::min(std::pow(10.0, -3.0 * lineDelay_[k] / (sr * tj)), 0.995);
                bandGain_[j][k] = s.freeze ? kFrozenGain : liveBandGain_[j][k];
            }
        }
    } else {
        for (int j = 0; j < kDecayBands; ++j)
            for (int k = 0; k < kLines; ++k) {
                bandGain_[j][k] = lineGain_[k];
                liveBandGain_[j][k] = liveLineGain_[k];
            }
    }

    // Post equalizer.
    postEqActive_ = false;
    for (int b = 0; b < kRevBandCount; ++b) {
        const ReverbBand& band = s.postEq[b];
        BiquadDesign design;
        if (band.on) {
            postEqActive_ = true;
            DesignBiquad(design, band.type, sr, band.freqHz, band.gain, band.q);
        }
        if (band.on) {
            if (IsFilterJump(postEqBuilt_[b], band))
                ClearState(postEq_[b]);
            postEqBuilt_[b] = band;
        }
        Assign(postEq_[b], design);
    }
}

uint32_t ReverbEngine::tailSamples() const
{
    if (settings.freeze)
        return kReverbInfiniteTail;
    // Passes of a loop with gain g until it has fallen 60 dB, times the loop's delay.
    auto ring = [](double g, double delay) {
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
    const double total = std::ceil(preDelaySamples_ + diffusion + std::max(lines, static_cast<double>(early)));
    return total < 4.0e9 ? static_cast<uint32_t>(total) : static_cast<uint32_t>(4.0e9);
}

namespace {
// The eight lines side by side.
typedef double RevV8 __attribute__((vector_size(64)));
typedef uint64_t RevU8 __attribute__((vector_size(64)));
typedef int32_t RevI8x32 __attribute__((vector_size(32)));
typedef float RevF8 __attribute__((vector_size(32)));

__attribute__((always_inline)) inline RevV8 Load8(const double* p)
{
    RevV8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((always_inline)) inline void Store8(double* p, RevV8 v)
{
    std::memcpy(p, &v, sizeof v);
}

// N sections in series over a chunk of the wet pair, their states in registers for the pass.
template <int N>
__attribute__((always_inline)) inline void RunCascade(StereoBiquad* const* sections, double* wetL, double* wetR,
                                                      int len)
{
    StereoBiquad sec[N];
    for (int j = 0; j < N; ++j)
        sec[j] = *sections[j];
    for (int ci = 0; ci < len; ++ci) {
        RevPair wet = {wetL[ci], wetR[ci]};
        for (int j = 0; j < N; ++j)
            wet = sec[j].process(wet);
        wetL[ci] = wet[0];
        wetR[ci] = wet[1];
    }
    for (int j = 0; j < N; ++j)
        *sections[j] = sec[j];
}

// The decay equalizer on the mixed lines: five one-pole crossovers split xk into six bands,
// each scaled by its own gain.
__attribute__((always_inline)) inline RevV8 DecayEqBands(RevV8* lp, const double* cross, RevV8 xk, const RevV8* g)
{
    for (int j = 0; j < ReverbEngine::kCrossovers; ++j)
        lp[j] += cross[j] * (xk - lp[j]);
    RevV8 d = lp[0] * g[0];
    d += (lp[1] - lp[0]) * g[1];
    d += (lp[2] - lp[1]) * g[2];
    d += (lp[3] - lp[2]) * g[3];
    d += (lp[4] - lp[3]) * g[4];
    d += (xk - lp[4]) * g[5];
    return d;
}

// The eight lines read between sample i0 and i0 + 1 at fraction f.
__attribute__((always_inline)) inline RevV8 ReadLines(float* const* line, const int32_t* i0, RevV8 f)
{
    RevF8 r0, r1;
    for (int k = 0; k < ReverbEngine::kLines; ++k) {
        r0[k] = line[k][i0[k]];
        r1[k] = line[k][i0[k] + 1];
    }
    return (1.0 - f) * __builtin_convertvector(r0, RevV8) + f * __builtin_convertvector(r1, RevV8);
}

// One frame into the eight lines at write (each line's guard sample after its end mirrors sample 0),
// then the write position moves on.
__attribute__((always_inline)) inline void WriteLines(float* const* line, int32_t& write, int32_t lineSize, RevV8 out)
{
    for (int k = 0; k < ReverbEngine::kLines; ++k)
        line[k][write] = static_cast<float>(out[k]);
    if (write == 0)
        for (int k = 0; k < ReverbEngine::kLines; ++k)
            line[k][lineSize] = line[k][0];
    if (++write >= lineSize)
        write = 0;
}
}  // namespace

// The feedback network's values for one block, and the state it carries from chunk to chunk
// (in registers while the block runs).
struct ReverbEngine::NetworkPass {
    float* line[kLines];
    int32_t lineSize;
    double lineSizeD;
    int32_t write;  // all lines advance together, so one write index
    RevV8 delay, gain, step, weightL, weightR;
    RevV8 phase, damp;
    RevV8 lp[kCrossovers], bandG[kDecayBands];
    double cross[kCrossovers];
    bool decayEq;
    // The modulation sines by rotation, carried from block to block.
    RevLfo<RevV8, RevU8> lfo;
    int32_t lfoRun;
    RevV8 rotationPhase;
    double depth, b0, wd, inGain;
    // Freeze and the glide into and out of it.
    bool frozenPath;
    double freezeTarget, glideStep;
    RevV8 hold, liveGain, liveBandG[kDecayBands];
    double liveInGain;
};

__attribute__((always_inline)) inline void ReverbEngine::beginNetworkPass(NetworkPass& p)
{
    p.lineSize = lineLength_;
    p.lineSizeD = static_cast<double>(lineLength_);
    float* const lineBase = lines_.data();
    for (int k = 0; k < kLines; ++k)
        p.line[k] = lineBase + static_cast<size_t>(k) * (lineLength_ + 1);
    p.write = lineWrite_[0];
    p.delay = Load8(lineDelay_);
    p.gain = Load8(lineGain_);
    p.step = Load8(lfoStep_);
    p.weightL = Load8(outWeightL_);
    p.weightR = Load8(outWeightR_);
    p.phase = Load8(lfoPhase_);
    p.damp = Load8(dampZ1_);
    for (int j = 0; j < kCrossovers; ++j) {
        p.lp[j] = Load8(crossoverState_[j]);
        p.cross[j] = crossoverCoef_[j];
    }
    for (int j = 0; j < kDecayBands; ++j)
        p.bandG[j] = Load8(bandGain_[j]);
    p.decayEq = decayEqActive_;
    p.lfo.setStep(p.step);
    p.lfo.s = Load8(lfoSin_);
    p.lfo.c = Load8(lfoCos_);
    p.lfoRun = lfoRun_;
    // A phase that moved by other means than the rotation starts it again.
    p.rotationPhase = Load8(lfoRotationPhase_);
    for (int k = 0; k < kLines; ++k)
        if (!(p.rotationPhase[k] == p.phase[k]))
            p.lfoRun = 0;
    p.depth = lfoDepth_;
    p.b0 = dampB0_;
    p.wd = dampW_;
    p.inGain = inputGain_;

    // Freeze, and the glide into and out of it: its own network pass, which gives the live
    // pass's values exactly once the glide is at 0.
    if (freezeSnap_) {
        freezeMix_ = settings.freeze ? 1.0 : 0.0;
        freezeSnap_ = false;
    }
    if (freezeMix_ == 0.0)
        freezeHoldStale_ = true;
    p.frozenPath = settings.freeze || freezeMix_ > 0.0;
    if (p.frozenPath && freezeHoldStale_) {
        for (int k = 0; k < kLines; ++k) {
            const double live = (1.0 + lfoDepth_ * std::sin(lfoPhase_[k])) * lineDelay_[k];
            freezeHold_[k] = std::max(std::floor(live + 0.5), 1.0);
        }
        freezeHoldStale_ = false;
    }
    p.freezeTarget = settings.freeze ? 1.0 : 0.0;
    p.glideStep = 1.0 / (kFreezeGlideSeconds * sampleRate_);
    p.hold = Load8(freezeHold_);
    p.liveGain = Load8(liveLineGain_);
    for (int j = 0; j < kDecayBands; ++j)
        p.liveBandG[j] = Load8(liveBandGain_[j]);
    p.liveInGain = liveInputGain_;
}

__attribute__((always_inline)) inline void ReverbEngine::endNetworkPass(const NetworkPass& p)
{
    for (int k = 0; k < kLines; ++k)
        lineWrite_[k] = p.write;
    Store8(lfoPhase_, p.phase);
    Store8(lfoSin_, p.lfo.s);
    Store8(lfoCos_, p.lfo.c);
    Store8(lfoRotationPhase_, p.rotationPhase);
    lfoRun_ = p.lfoRun;
    Store8(dampZ1_, p.damp);
    for (int j = 0; j < kCrossovers; ++j)
        Store8(crossoverState_[j], p.lp[j]);
}

// Input, pre-delay, mono sum, early taps (their part of the wet pair) and diffusion over one
// chunk; inR is inL for a mono block.
__attribute__((always_inline)) inline void ReverbEngine::inputStage(const float* inLs, const float* inRs, int len,
                                                                    double* inL, double* inR, double* dIn, double* wetL,
                                                                    double* wetR)
{
    const int32_t preSize = preDelayRingSize();
    const int32_t earlySize = earlyRingSize();
    float* const pdL = preDelayL_.data();
    float* const pdR = preDelayR_.data();
    float* const early = earlyRing_.data();
    float* const diff0 = diffuser_[0].data();
    float* const diff1 = diffuser_[1].data();
    const double c = diffusion_;
    int32_t preDelayWrite = preDelayWrite_, earlyWrite = earlyWrite_;
    int32_t dw0 = diffuserWrite_[0], dw1 = diffuserWrite_[1];
    const int32_t preDelaySamples = preDelaySamples_, dd0 = diffuserDelay_[0], dd1 = diffuserDelay_[1];
    const double earlyLevel = earlyLevel_;
    double tapGain[kEarlyTaps];
    int32_t tapDelay[kEarlyTaps];
    for (int t = 0; t < kEarlyTaps; ++t) {
        tapGain[t] = earlyTapGain_[t];
        tapDelay[t] = earlyTapDelay_[t];
    }
    // Each ring's reads of the chunk lie before its writes and no index wraps: the same
    // steps as the loop below, one at a time over the whole chunk.
    const int32_t pdRead0 = preDelayWrite - preDelaySamples + (preDelayWrite < preDelaySamples ? preSize : 0);
    bool straight = preDelaySamples >= len && preDelaySamples <= preSize - len && preDelayWrite + len <= preSize &&
                    pdRead0 + len <= preSize && earlyWrite + len <= earlySize && dw0 + len <= kDiffuserSize &&
                    dw1 + len <= kDiffuserSize && dd0 >= len && dd1 >= len && dw0 >= dd0 && dw1 >= dd1;
    int32_t tapRead0[kEarlyTaps];
    for (int t = 0; t < kEarlyTaps; ++t) {
        tapRead0[t] = earlyWrite - tapDelay[t] + (earlyWrite < tapDelay[t] ? earlySize : 0);
        straight = straight && tapDelay[t] >= len && tapDelay[t] <= earlySize - len && tapRead0[t] + len <= earlySize;
    }
    if (straight) {
        double mono[kChunk];
        // Input, the pre-delayed pair and its mono sum.
        for (int ci = 0; ci < len; ++ci) {
            inL[ci] = inLs[ci];
            inR[ci] = inRs[ci];
            const double pl = pdL[pdRead0 + ci], pr = pdR[pdRead0 + ci];
            mono[ci] = 0.5 * (pl + pr);
        }
        std::memcpy(pdL + preDelayWrite, inLs, sizeof(float) * len);
        std::memcpy(pdR + preDelayWrite, inRs, sizeof(float) * len);
        preDelayWrite += len;
        if (preDelayWrite >= preSize)
            preDelayWrite = 0;
        // Early taps and their pair.
        for (int ci = 0; ci < len; ++ci) {
            early[earlyWrite + ci] = static_cast<float>(mono[ci]);
            double e[kEarlyTaps];
            for (int t = 0; t < kEarlyTaps; ++t)
                e[t] = early[tapRead0[t] + ci];
            const double earlyL = tapGain[0] * e[0] + tapGain[2] * e[2] + tapGain[4] * e[4];
            const double earlyR = tapGain[1] * e[1] + tapGain[3] * e[3] + tapGain[5] * e[5];
            wetL[ci] = earlyLevel * earlyL;
            wetR[ci] = earlyLevel * earlyR;
        }
        earlyWrite += len;
        if (earlyWrite >= earlySize)
            earlyWrite = 0;
        // Diffusion: two allpasses.
        const int32_t dr0 = dw0 - dd0, dr1 = dw1 - dd1;
        for (int ci = 0; ci < len; ++ci) {
            const double v = diff0[dr0 + ci];
            const double u = mono[ci] + c * v;
            diff0[dw0 + ci] = static_cast<float>(u);
            dIn[ci] = v - c * u;
        }
        for (int ci = 0; ci < len; ++ci) {
            const double v = diff1[dr1 + ci];
            const double u = dIn[ci] + c * v;
            diff1[dw1 + ci] = static_cast<float>(u);
            dIn[ci] = v - c * u;
        }
        dw0 = (dw0 + len) & (kDiffuserSize - 1);
        dw1 = (dw1 + len) & (kDiffuserSize - 1);
    }
    for (int ci = 0; !straight && ci < len; ++ci) {
        const float inLf = inLs[ci];
        const float inRf = inRs[ci];
        inL[ci] = inLf;
        inR[ci] = inRf;

        // Pre-delay (write before read).
        pdL[preDelayWrite] = inLf;
        pdR[preDelayWrite] = inRf;
        int32_t pdRead = preDelayWrite - preDelaySamples;
        if (pdRead < 0)
            pdRead += preSize;
        const double pl = pdL[pdRead], pr = pdR[pdRead];
        if (++preDelayWrite >= preSize)
            preDelayWrite = 0;

        // Mono sum and early taps.
        const double mono = 0.5 * (pl + pr);
        early[earlyWrite] = static_cast<float>(mono);
        double e[kEarlyTaps];
        for (int t = 0; t < kEarlyTaps; ++t) {
            int32_t idx = earlyWrite + earlySize - tapDelay[t];
            if (idx >= earlySize)
                idx -= earlySize;
            e[t] = early[idx];
        }
        if (++earlyWrite >= earlySize)
            earlyWrite = 0;

        // Diffusion: two allpasses.
        double x = mono;
        {
            const double v = diff0[(dw0 - dd0 + kDiffuserSize) & (kDiffuserSize - 1)];
            const double u = x + c * v;
            diff0[dw0] = static_cast<float>(u);
            dw0 = (dw0 + 1) & (kDiffuserSize - 1);
            x = v - c * u;
        }
        {
            const double v = diff1[(dw1 - dd1 + kDiffuserSize) & (kDiffuserSize - 1)];
            const double u = x + c * v;
            diff1[dw1] = static_cast<float>(u);
            dw1 = (dw1 + 1) & (kDiffuserSize - 1);
            x = v - c * u;
        }

        dIn[ci] = x;

        // The early pair, the start of the wet pair.
        const double earlyL = tapGain[0] * e[0] + tapGain[2] * e[2] + tapGain[4] * e[4];
        const double earlyR = tapGain[1] * e[1] + tapGain[3] * e[3] + tapGain[5] * e[5];
        wetL[ci] = earlyLevel * earlyL;
        wetR[ci] = earlyLevel * earlyR;
    }
    preDelayWrite_ = preDelayWrite;
    earlyWrite_ = earlyWrite;
    diffuserWrite_[0] = dw0;
    diffuserWrite_[1] = dw1;
}

// Saturation of the diffused input, in a pass of its own, eight samples at a time.
__attribute__((always_inline)) inline void ReverbEngine::saturationStage(double* dIn, int len) const
{
    const double drive = drive_;
    int ci = 0;
    for (; ci + 8 <= len; ci += 8)
        Store8(dIn + ci, FastTanhLanes<RevV8, RevU8>(Load8(dIn + ci) * drive) / drive);
    for (; ci < len; ++ci)
        dIn[ci] = FastTanh(dIn[ci] * drive) / drive;
}

// The read positions of the modulated lines over one chunk (they depend on the modulation and
// the write index alone), so that the network's reads start at once.
__attribute__((always_inline)) inline void ReverbEngine::readPositionStage(NetworkPass& p, int len,
                                                                           int32_t (*readIndex)[kLines],
                                                                           double (*readFrac)[kLines], double* glide)
{
    const int32_t lineSize = p.lineSize;
    const double lineSizeD = p.lineSizeD;
    const RevV8 delay = p.delay, step = p.step;
    const double depth = p.depth;
    RevV8 phase = p.phase;
    if (p.frozenPath) {
        // Towards frozen the modulation slows to a stop and the read moves to the held
        // whole-sample delay (no interpolation loss); back again on release.
        const double target = p.freezeTarget, glideStep = p.glideStep;
        const RevV8 hold = p.hold;
        double a = freezeMix_;
        int32_t w = p.write;
        for (int ci = 0; ci < len; ++ci) {
            a = target > 0.5 ? std::min(a + glideStep, 1.0) : std::max(a - glideStep, 0.0);
            glide[ci] = a;
            const RevV8 lfoSin = RevSinLanes<RevV8, RevU8>(phase);
            const RevV8 liveDelay = (1.0 + depth * lfoSin) * delay;
            RevV8 pos = static_cast<double>(w) - ((1.0 - a) * liveDelay + a * hold);
            pos = pos < 0.0 ? pos + lineSizeD : pos;
            pos = pos < 0.0 ? pos + lineSizeD : pos;
            const RevI8x32 whole = __builtin_convertvector(pos, RevI8x32);
            const RevV8 f = pos - __builtin_convertvector(whole, RevV8);
            const RevI8x32 i0 = whole >= lineSize ? whole - lineSize : whole;
            std::memcpy(readIndex[ci], &i0, sizeof i0);
            Store8(readFrac[ci], f);
            phase += (1.0 - a) * step;
            if (phase[0] > kTwoPi)
                phase -= kTwoPi;
            if (++w >= lineSize)
                w = 0;
        }
        freezeMix_ = a;
    } else {
        RevLfo<RevV8, RevU8> lfo = p.lfo;
        int32_t lfoRun = p.lfoRun;
        int32_t w = p.write;
        for (int ci = 0; ci < len; ++ci) {
            // Exact again every kLfoRun samples of the stream, whatever the blocks.
            if (lfoRun == 0) {
                lfo.restart(phase);
                lfoRun = kLfoRun;
            }
            --lfoRun;
            const RevV8 lfoSin = lfo.next();
            RevV8 pos = static_cast<double>(w) - (1.0 + depth * lfoSin) * delay;
            // The read lies less than two ring lengths back.
            pos = pos < 0.0 ? pos + lineSizeD : pos;
            pos = pos < 0.0 ? pos + lineSizeD : pos;
            const RevI8x32 whole = __builtin_convertvector(pos, RevI8x32);
            const RevV8 f = pos - __builtin_convertvector(whole, RevV8);
            // The ring keeps a copy of its first sample after its end, so i0 + 1 needs no wrap.
            const RevI8x32 i0 = whole >= lineSize ? whole - lineSize : whole;
            std::memcpy(readIndex[ci], &i0, sizeof i0);
            Store8(readFrac[ci], f);
            // The modulation moves on.
            phase += step;
            if (phase[0] > kTwoPi)
                phase -= kTwoPi;
            if (++w >= lineSize)
                w = 0;
        }
        p.lfo = lfo;
        p.lfoRun = lfoRun;
        p.rotationPhase = phase;
    }
    p.phase = phase;
}

// The feedback network over one chunk: modulated line reads through the damping sections, the
// Householder mix, the decay (or the decay equalizer), the line writes, and the lines' part of
// the wet pair.
__attribute__((always_inline)) inline void ReverbEngine::feedbackStage(NetworkPass& p, int len,
                                                                       const int32_t (*readIndex)[kLines],
                                                                       const double (*readFrac)[kLines],
                                                                       const double* glide, const double* dIn,
                                                                       double* wetL, double* wetR)
{
    float* const* line = p.line;
    const int32_t lineSize = p.lineSize;
    int32_t write = p.write;
    RevV8 damp = p.damp;
    RevV8 lp[kCrossovers];
    for (int j = 0; j < kCrossovers; ++j)
        lp[j] = p.lp[j];
    const double* const cross = p.cross;
    const bool decayEq = p.decayEq;
    double lineOut[kChunk][kLines];
    // Frozen or gliding: damping, decay and input gains move with the glide, from the
    // settings' values (0) to none, 0.99999 and 0 (1).
    for (int ci = 0; p.frozenPath && ci < len; ++ci) {
        const double a = glide[ci];
        const RevV8 v = ReadLines(line, readIndex[ci], Load8(readFrac[ci]));
        const double wdA = (1.0 - a) * p.wd;
        const RevV8 y = (1.0 - wdA) * v + damp;
        damp = wdA * y;
        double sum = 0.0;
        for (int k = 0; k < kLines; ++k)
            sum += y[k];

        const RevV8 xk = y - 0.25 * sum;
        RevV8 dk;
        if (decayEq) {
            RevV8 g[kDecayBands];
            for (int j = 0; j < kDecayBands; ++j)
                g[j] = (1.0 - a) * p.liveBandG[j] + a * kFrozenGain;
            dk = DecayEqBands(lp, cross, xk, g);
        } else {
            dk = xk * ((1.0 - a) * p.liveGain + a * kFrozenGain);
        }
        WriteLines(line, write, lineSize, (1.0 - a) * p.liveInGain * dIn[ci] + dk);

        Store8(lineOut[ci], y);
    }
    for (int ci = 0; !p.frozenPath && ci < len; ++ci) {
        // Modulated line reads through the damping sections.
        const RevV8 v = ReadLines(line, readIndex[ci], Load8(readFrac[ci]));
        const RevV8 y = p.b0 * v + damp;
        damp = p.wd * y;
        double sum = 0.0;
        for (int k = 0; k < kLines; ++k)
            sum += y[k];

        // Householder mix, decay and line writes.
        const RevV8 xk = y - 0.25 * sum;
        RevV8 dk;
        if (decayEq) {
            dk = DecayEqBands(lp, cross, xk, p.bandG);
        } else {
            dk = xk * p.gain;
        }
        WriteLines(line, write, lineSize, p.inGain * dIn[ci] + dk);

        Store8(lineOut[ci], y);
    }
    p.write = write;
    p.damp = damp;
    for (int j = 0; j < kCrossovers; ++j)
        p.lp[j] = lp[j];

    // The lines' part of the wet pair.
    const RevV8 weightL = p.weightL, weightR = p.weightR;
    for (int ci = 0; ci < len; ++ci) {
        const RevV8 y = Load8(lineOut[ci]);
        const RevV8 pl8 = weightL * y, pr8 = weightR * y;
        RevPair lr = {0.0, 0.0};
        for (int k = 0; k < kLines; ++k)
            lr += (RevPair){pl8[k], pr8[k]};
        wetL[ci] += lr[0];
        wetR[ci] += lr[1];
    }
}

// The output filters, then the post equalizer's sections of the bands that are on; returns
// how many.
__attribute__((always_inline)) inline int ReverbEngine::outputSections(StereoBiquad** sections)
{
    sections[0] = &hpf_;
    sections[1] = &lpf_;
    int count = 2;
    for (int b = 0; b < kRevBandCount; ++b)
        if (postEqActive_ && settings.postEq[b].on)
            sections[count++] = &postEq_[b];
    return count;
}

// The output filters and the post equalizer over one chunk, all sections in one pass.
__attribute__((always_inline)) inline void ReverbEngine::filterStage(StereoBiquad* const* sections, int count,
                                                                     double* wetL, double* wetR, int len)
{
    switch (count) {
    case 2:
        RunCascade<2>(sections, wetL, wetR, len);
        break;
    case 3:
        RunCascade<3>(sections, wetL, wetR, len);
        break;
    case 4:
        RunCascade<4>(sections, wetL, wetR, len);
        break;
    case 5:
        RunCascade<5>(sections, wetL, wetR, len);
        break;
    case 6:
        RunCascade<6>(sections, wetL, wetR, len);
        break;
    case 7:
        RunCascade<7>(sections, wetL, wetR, len);
        break;
    default:
        RunCascade<8>(sections, wetL, wetR, len);
        break;
    }
    for (int j = 0; j < count; ++j)
        ClearIfDiverged(*sections[j]);
}

// Dynamics, meters, width, soft clip and the dry/wet mix over one chunk (the state in locals
// for the pass); the analyser's input is left in chunkAnalyserIn_. outR is null for a mono block.
__attribute__((always_inline)) inline void ReverbEngine::outputStage(const double* inL, const double* inR,
                                                                     const double* wetL, const double* wetR,
                                                                     float* outL, float* outR, int len)
{
    const ReverbSettings& s = settings;
    const bool gateOn = s.autoGateOn;
    const int32_t gateHoldSamples = static_cast<int32_t>(s.gateHoldMs * 0.001 * sampleRate_);
    const double wetGain = s.wetGain, dryGain = s.dryGain;
    double duckEnv = duckEnv_, duckGain = duckGain_, gateEnv = gateEnv_, gateGain = gateGain_;
    int32_t gateHold = gateHold_;
    double inputPeak = inputPeak_, outputPeak = outputPeak_, tailEnergy = tailEnergy_;
    const double duckRelease = duckRelease_, duckAmount = duckAmount_, duckReference = duckReference_;
    const double gateEnvRelease = gateEnvRelease_, gateThreshold = gateThreshold_, gateClose = gateClose_;
    const double width = width_;
    double* const analyserIn = chunkAnalyserIn_;
    double clipL[kChunk], clipR[kChunk];
    for (int ci = 0; ci < len; ++ci) {
        double wl = wetL[ci], wr = wetR[ci];
        // A diverged section's last samples never reach the meters or the output.
        if (!(std::fabs(wl) < 1e12 && std::fabs(wr) < 1e12))
            wl = wr = 0.0;
        // Detector on the dry input.
        const double det = std::max(std::fabs(inL[ci]), std::fabs(inR[ci]));

        // Ducking.
        duckEnv = det > duckEnv ? det : duckRelease * duckEnv + (1.0 - duckRelease) * det;
        const double target = duckAmount > 0.0 ? 1.0 - duckAmount * std::min(duckEnv / duckReference, 1.0) : 1.0;
        duckGain = target < duckGain ? target : 0.9995 * duckGain + 0.0005 * target;

        // Auto gate.
        if (gateOn) {
            gateEnv = gateEnv < det ? det : gateEnv * gateEnvRelease;
            if (gateEnv > gateThreshold) {
                gateHold = gateHoldSamples;
                gateGain += 0.02 * (1.0 - gateGain);
            } else if (gateHold > 0) {
                --gateHold;
                gateGain += 0.02 * (1.0 - gateGain);
            } else {
                gateGain *= gateClose;
            }
        } else {
            gateGain = 1.0;
        }

        // Level meters (their dB values are taken after the block).
        inputPeak = det > inputPeak ? det : 0.9995 * inputPeak + 0.0005 * det;
        const double wetPeak = std::max(std::fabs(wl), std::fabs(wr));
        outputPeak = wetPeak > outputPeak ? wetPeak : 0.9995 * outputPeak + 0.0005 * wetPeak;

        // Analyser input; the bands run over the chunk afterwards.
        analyserIn[ci] = 0.5 * (wl + wr);

        // Width and gains.
        const double mid = 0.5 * (wl + wr);
        const double side = 0.5 * (wl - wr) * width;
        const double g = duckGain * gateGain;
        clipL[ci] = (mid + side) * g;
        clipR[ci] = (mid - side) * g;
    }

    // Soft clip, eight samples at a time (each as RevSoftClip).
    {
        constexpr double h = 0.997 - 0.9;
        int ci = 0;
        for (; ci + 8 <= len; ci += 8) {
            for (double* o : {clipL + ci, clipR + ci}) {
                const RevV8 v = Load8(o);
                const RevV8 a = v < 0.0 ? -v : v;
                bool any = false;
                for (int k = 0; k < 8; ++k)
                    any = any || a[k] > 0.9;
                if (!any)
                    continue;
                const RevV8 c = 0.9 + h * FastTanhLanes<RevV8, RevU8>((a - 0.9) / h);
                const RevV8 clipped = v < 0.0 ? -c : c;
                Store8(o, a > 0.9 ? clipped : v);
            }
        }
        for (; ci < len; ++ci) {
            clipL[ci] = RevSoftClip(clipL[ci]);
            clipR[ci] = RevSoftClip(clipR[ci]);
        }
    }

    // Dry/wet mix, and the tail's energy.
    for (int ci = 0; ci < len; ++ci) {
        const double l = clipL[ci], r = clipR[ci];
        outL[ci] = static_cast<float>(l * wetGain + inL[ci] * dryGain);
        if (outR)
            outR[ci] = static_cast<float>(r * wetGain + inR[ci] * dryGain);
        tailEnergy = 0.9995 * tailEnergy + 0.0005 * (l * l + r * r);
    }
    duckEnv_ = duckEnv;
    duckGain_ = duckGain;
    gateEnv_ = gateEnv;
    gateGain_ = gateGain;
    gateHold_ = gateHold;
    inputPeak_ = inputPeak;
    outputPeak_ = outputPeak;
    tailEnergy_ = tailEnergy;
}

// Nothing may keep a state that is no longer finite.
void ReverbEngine::resetIfNotFinite()
{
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
        tailEnergy_ = 0.0;
        inputPeak_ = outputPeak_ = 0.0;
        duckGain_ = 1.0;
    }
}

// The same per-sample arithmetic for every instruction set (no contraction, one rounding per
// operation, sums in the same order), so the results agree to the last bit; the wider variants
// only run the eight independent lines in wider registers.
template <int Variant>
__attribute__((always_inline)) inline void ReverbEngine::renderBlock(float* const* buffers, int channels, int n)
{
    if (n >= 1 && lineLength_ > 0 && buffers && buffers[0]) {
        float* const left = buffers[0];
        float* const right = channels >= 2 ? buffers[1] : nullptr;
        StereoBiquad* sections[2 + kRevBandCount];
        const int sectionCount = outputSections(sections);
        NetworkPass net;
        beginNetworkPass(net);
        const bool saturate = drive_ > 1.001;

        for (int start = 0; start < n; start += kChunk) {
            const int len = n - start < kChunk ? n - start : kChunk;
            // The chunk runs in stages, each over all its samples, so that the processor overlaps
            // the samples of a stage; every value is computed exactly as in one pass per sample.
            double inL[kChunk], inR[kChunk], dIn[kChunk], wetL[kChunk], wetR[kChunk];
            inputStage(left + start, (right ? right : left) + start, len, inL, inR, dIn, wetL, wetR);
            if (saturate)
                saturationStage(dIn, len);
            int32_t readIndex[kChunk][kLines];
            double readFrac[kChunk][kLines];
            double glide[kChunk];
            readPositionStage(net, len, readIndex, readFrac, glide);
            feedbackStage(net, len, readIndex, readFrac, glide, dIn, wetL, wetR);
            filterStage(sections, sectionCount, wetL, wetR, len);
            outputStage(inL, inR, wetL, wetR, left + start, right ? right + start : nullptr, len);
            if (Variant == 0)
                analyser_.processPortable(chunkAnalyserIn_, len);
            else
                analyser_.process(chunkAnalyserIn_, len);
        }

        endNetworkPass(net);
        resetIfNotFinite();
        inputLevelDb_ = GainToDb(inputPeak_ + 1e-9);
        outputLevelDb_ = GainToDb(outputPeak_ + 1e-9);
        analyser_.spectrum(spectrum_);
    }
    // The tail level follows the tail's energy, also for an empty block.
    tailDb_ = 10.0 * std::log10(tailEnergy_ + 1e-20);
}

}  // namespace qelmar::reverb

namespace qelmar::reverb {

void ReverbEngine::renderPortable(float* const* buffers, int channels, int n)
{
    renderBlock<0>(buffers, channels, n);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx"))) void ReverbEngine::renderAvx(float* const* buffers, int channels, int n)
{
    renderBlock<1>(buffers, channels, n);
}

__attribute__((target("avx2"))) void ReverbEngine::renderAvx2(float* const* buffers, int channels, int n)
{
    renderBlock<2>(buffers, channels, n);
}

__attribute__((target("avx512f,avx512dq,avx512vl,avx512bw"))) void ReverbEngine::renderAvx512(float* const* buffers,
                                                                                              int channels, int n)
{
    renderBlock<3>(buffers, channels, n);
}

namespace {
const int kBestVariant = static_cast<int>(DetectCpuLevel());
}  // namespace

int ReverbEngine::bestRenderVariant()
{
    return kBestVariant;
}

void ReverbEngine::renderVariant(int variant, float* const* buffers, int channels, int n)
{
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
    renderVariant(kBestVariant, buffers, channels, n);
}
#else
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
