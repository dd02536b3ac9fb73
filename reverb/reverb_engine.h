// The reverb's DSP: settings from normalized values, coefficients and the per-sample render.
#pragma once

#include "reverb/rev_analyser.h"
#include "reverb/rev_params.h"
#include "framework/fast_tanh.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace qelmar::reverb {

struct ReverbBand {
    bool on = false;
    int32_t type = 0;  // 0 peak, 1 low shelf, 2 high shelf, 3 notch
    double freqHz = 1000.0;
    double gain = 0.0;  // percent (decay EQ) or dB (post EQ)
    double q = 1.0;
};

struct ReverbSettings {
    double size = 18.0;
    double rt60 = 2.5;
    double predelayMs = 20.0;
    double diffusionPct = 60.0;
    double dampingHz = 6000.0;
    double hpfHz = 60.0;
    double lpfHz = 12000.0;
    double widthPct = 100.0;
    double earlyPct = 40.0;
    double modDepth = 0.3;
    double wetGain = 0.3;
    double dryGain = 0.7;
    double spacePct = 50.0;
    int32_t roomModel = 4;
    double decayRatePct = 100.0;
    int32_t style = 0;
    double thicknessPct = 50.0;
    double distancePct = 30.0;
    double brightnessPct = 50.0;
    double characterPct = 50.0;
    double mixPct = 30.0;
    int32_t predelaySync = 0;
    double predelayOffsetPct = 100.0;
    double duckingPct = 0.0;
    bool autoGateOn = false;
    double gateHoldMs = 200.0;
    int32_t gateSync = 0;
    bool freeze = false;
    bool lockMix = false;
    double bpm = 120.0;
    ReverbBand decayEq[kRevBandCount];
    ReverbBand postEq[kRevBandCount];
};

// Plain settings of 227 normalized values (ids 10..13 and 92..226 are not read).
ReverbSettings BuildReverbSettings(const double* normalized);

// Five a0-normalized coefficients and the transposed direct form II state.
struct Biquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    double z1 = 0.0, z2 = 0.0;

    double process(double x)
    {
        const double y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

// A left/right pair of sections with one set of coefficients.
typedef double RevPair __attribute__((vector_size(16)));
struct StereoBiquad {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    RevPair z1 = {0.0, 0.0}, z2 = {0.0, 0.0};

    RevPair process(RevPair x)
    {
        const RevPair y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};

struct BiquadDesign {
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
};

// Audio EQ cookbook peak (0 and any unknown type), low shelf (1), high shelf (2), notch (3).
void DesignBiquad(BiquadDesign& out, int type, double fs, double freqHz, double gainDb, double q);

// The clipped magnitude of a above 0.9 (out of line: the render's common case stays a compare).
__attribute__((noinline)) inline double RevSoftClipAbove(double a)
{
    constexpr double h = 0.997 - 0.9;
    return 0.9 + h * FastTanh((a - 0.9) / h);
}

// Soft clipper of the wet pair: magnitudes above 0.9 approach 0.997.
inline double RevSoftClip(double o)
{
    const double a = o < 0.0 ? -o : o;
    if (!(a > 0.9))
        return o;
    const double c = RevSoftClipAbove(a);
    return o < 0.0 ? -c : c;
}

// |H(e^jw)| in dB of a design at w = 2*pi*f/fs (magnitude limited below at 1e-9).
double BiquadDesignMagnitudeDb(const BiquadDesign& d, double w);

constexpr uint32_t kReverbInfiniteTail = 0xFFFFFFFFu;

class ReverbEngine {
public:
    static constexpr int kLines = 8;
    static constexpr int kEarlyTaps = 6;
    static constexpr int kDiffuserSize = 2048;
    static constexpr int kCrossovers = 5;
    static constexpr int kDecayBands = 6;
    static constexpr int kAnalyserBands = kRevSpectrumBins;

    ReverbEngine();

    // Sizes and clears every ring for sampleRate (<= 0 means 48000), then reset and updateCoefficients.
    void prepare(double sampleRate);
    // Clears signal state; duckGain, the peaks, tailEnergy and the meter dB values are kept.
    void reset();
    // Derives every coefficient from settings and sampleRate; keeps all signal state.
    void updateCoefficients();
    // Samples from the last input until the wet output has fallen 60 dB (pre-delay, diffusion and
    // the slowest decay of the feedback lines), from the current coefficients;
    // kReverbInfiniteTail while frozen.
    uint32_t tailSamples() const;
    // One block in place; buffers[0] left, buffers[1] right (read only when channels >= 2).
    void render(float* const* buffers, int channels, int n);
    // render without the AVX variants (the same results; for tests).
    void renderPortable(float* const* buffers, int channels, int n);
    // render with instruction-set variant 0 (portable), 1 (AVX), 2 (AVX2) or 3 (AVX-512), limited
    // to what the processor supports (for tests). The AVX variant gives the portable variant's
    // bits; AVX2 and AVX-512 fuse multiply-adds and agree with it within rounding.
    void renderVariant(int variant, float* const* buffers, int channels, int n);
    static int bestRenderVariant();
    // render runs at most this variant from now on (for tests; the default is the widest).
    void limitRenderVariant(int variant) { variantLimit_ = variant; }

    ReverbSettings settings;

    // Read-only views for the processor's meters and for tests.
    double sampleRate() const { return sampleRate_; }
    int32_t lineLength() const { return lineLength_; }
    int32_t preDelayRingSize() const { return static_cast<int32_t>(preDelayL_.size()); }
    int32_t earlyRingSize() const { return static_cast<int32_t>(earlyRing_.size()); }
    int32_t preDelaySamples() const { return preDelaySamples_; }
    double lineDelay(int k) const { return lineDelay_[k]; }
    double lineGain(int k) const { return lineGain_[k]; }
    double lfoPhase(int k) const { return lfoPhase_[k]; }
    double bandGain(int j, int k) const { return bandGain_[j][k]; }
    bool decayEqActive() const { return decayEqActive_; }
    bool postEqActive() const { return postEqActive_; }
    const BiquadDesign& decayEqDesign(int b) const { return decayEqDesign_[b]; }
    double inputGain() const { return inputGain_; }
    double diffusion() const { return diffusion_; }
    double drive() const { return drive_; }
    double earlyLevel() const { return earlyLevel_; }
    int32_t earlyTapDelay(int t) const { return earlyTapDelay_[t]; }
    double decayTime() const { return decayTime_; }
    double tailDb() const { return tailDb_; }
    double tailEnergy() const { return tailEnergy_; }
    double inputLevelDb() const { return inputLevelDb_; }
    double outputLevelDb() const { return outputLevelDb_; }
    double duckGain() const { return duckGain_; }
    double duckEnv() const { return duckEnv_; }
    double gateGain() const { return gateGain_; }
    int32_t gateHold() const { return gateHold_; }
    const float* spectrum() const { return spectrum_; }
    // 0 live, 1 frozen; glides between the two when freeze changes.
    double freezeMix() const { return freezeMix_; }

private:
    void updateRateCoefficients();
    template <int Variant>
    void renderBlock(float* const* buffers, int channels, int n);
    // The stages of renderBlock, each over one chunk of at most kChunk samples.
    struct NetworkPass;
    void beginNetworkPass(NetworkPass& pass);
    void endNetworkPass(const NetworkPass& pass);
    void inputStage(const float* inLs, const float* inRs, int len, double* inL, double* inR, double* dIn, double* wetL,
                    double* wetR);
    void saturationStage(double* dIn, int len) const;
    void readPositionStage(NetworkPass& pass, int len, int32_t (*readIndex)[kLines], double (*readFrac)[kLines],
                           double* glide);
    template <int Variant>
    void feedbackStage(NetworkPass& pass, int len, const int32_t (*readIndex)[kLines], const double (*readFrac)[kLines],
                       const double* glide, const double* dIn, double* wetL, double* wetR);
    int outputSections(StereoBiquad** sections);
    template <int Variant>
    void filterStage(StereoBiquad* const* sections, int count, double* wetL, double* wetR, int len);
    void outputStage(const double* inL, const double* inR, const double* wetL, const double* wetR, float* outL,
                     float* outR, int len);
    void resetIfNotFinite();
    friend struct ReverbEngineTestPeer;
#if defined(__x86_64__) || defined(__i386__)
    __attribute__((target("avx"))) void renderAvx(float* const* buffers, int channels, int n);
    __attribute__((target("avx2,fma"))) void renderAvx2(float* const* buffers, int channels, int n);
    __attribute__((target("avx512f,avx512dq,avx512vl,avx512bw,fma"))) void renderAvx512(float* const* buffers,
                                                                                        int channels, int n);
#endif

    double sampleRate_ = 48000.0;
    int32_t lineLength_ = 0;
    int variantLimit_ = 3;

    // Feedback network.
    std::vector<float> lines_;  // frame i of the lines at kLines * i, line k at lane k
    int32_t lineWrite_[kLines] = {};
    double lineDelay_[kLines] = {};
    double lineGain_[kLines] = {};
    double lfoPhase_[kLines] = {};
    double lfoStep_[kLines] = {};
    // Sine and cosine of lfoRotationPhase_ by rotation, restarted exactly when lfoRun_ reaches 0
    // or lfoPhase_ is no longer the phase they were turned to.
    static constexpr int32_t kLfoRun = 64;
    double lfoSin_[kLines] = {};
    double lfoCos_[kLines] = {};
    double lfoRotationPhase_[kLines] = {};
    int32_t lfoRun_ = 0;
    double outWeightL_[kLines] = {};
    double outWeightR_[kLines] = {};
    // Damping: the one-pole section b0 = 1 - w, a1 = -w (others 0) of every line, in transposed
    // form: y = b0 v + z1, z1 = w y.
    double dampB0_ = 1.0, dampW_ = 0.0;
    double dampZ1_[kLines] = {};

    // Freeze. The decay and input gains of the settings, kept while frozen for the release;
    // freezeMix_ glides from them (0) to the frozen network (1), where the modulation stands
    // still, every line is read at the whole-sample delay of freezeHold_ and nothing is damped.
    double liveLineGain_[kLines] = {};
    double liveBandGain_[kDecayBands][kLines] = {};
    double liveInputGain_ = 0.0;
    double freezeMix_ = 0.0;
    double freezeHold_[kLines] = {};
    bool freezeHoldStale_ = true;  // freezeHold_ is taken again from the live read before use
    bool freezeSnap_ = true;       // after reset the next block starts at the target, no glide

    // Output filters; left and right share their coefficients and run as one pair.
    StereoBiquad hpf_;
    StereoBiquad lpf_;

    // Decay equalizer.
    BiquadDesign decayEqDesign_[kDecayBands];
    bool decayEqActive_ = false;
    double crossoverState_[kCrossovers][kLines] = {};  // [crossover][line]
    double bandGain_[kDecayBands][kLines] = {};
    double crossoverCoef_[kCrossovers] = {};

    // Post equalizer, bands 1..6, left and right as one pair.
    StereoBiquad postEq_[kRevBandCount];
    ReverbBand postEqBuilt_[kRevBandCount];  // the band each section's state was built with
    bool postEqActive_ = false;

    // Analyser (band sections and envelopes) and its last spectrum.
    RevAnalyser analyser_;
    float spectrum_[kAnalyserBands] = {};
    double analyserRate_ = 0.0;  // rate the rate-only coefficients were made for

    // Per-chunk work buffers of render.
    static constexpr int kChunk = 64;
    double chunkAnalyserIn_[kChunk] = {};

    // Pre-delay.
    std::vector<float> preDelayL_, preDelayR_;
    int32_t preDelayWrite_ = 0;
    int32_t preDelaySamples_ = 1;

    // Early reflections.
    std::vector<float> earlyRing_;
    int32_t earlyWrite_ = 0;
    int32_t earlyTapDelay_[kEarlyTaps] = {};
    double earlyTapGain_[kEarlyTaps] = {};

    // Diffusion.
    std::vector<float> diffuser_[2];
    int32_t diffuserWrite_[2] = {};
    int32_t diffuserDelay_[2] = {};
    double diffusion_ = 0.0;

    double inputGain_ = 0.0, lfoDepth_ = 0.0, width_ = 1.0, earlyLevel_ = 0.0, decayTime_ = 0.0, drive_ = 1.0;

    // Meters.
    double tailEnergy_ = 0.0, tailDb_ = -120.0, inputLevelDb_ = -90.0, outputLevelDb_ = -90.0;
    double inputPeak_ = 0.0, outputPeak_ = 0.0;

    // Ducking.
    double duckAmount_ = 0.0, duckReference_ = 0.25, duckEnv_ = 0.0, duckGain_ = 1.0, duckRelease_ = 0.0;

    // Auto gate.
    double gateEnv_ = 0.0, gateGain_ = 1.0, gateThreshold_ = 0.004, gateEnvRelease_ = 0.0, gateClose_ = 0.0;
    int32_t gateHold_ = 0;
};

}  // namespace qelmar::reverb
