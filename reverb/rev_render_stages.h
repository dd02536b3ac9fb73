// The stages of the reverb's render, shared by the translation units that build its
// instruction-set variants: the portable and AVX variants with one rounding per operation, the
// AVX2 and AVX-512 variants with fused multiply-adds.
#pragma once

#include "reverb/reverb_engine.h"
#include "reverb/rev_lfo.h"
#include "reverb/rev_math.h"
#include "framework/dsp_math.h"
#include "framework/fast_tanh.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace qelmar::reverb {

namespace {

constexpr double kFrozenGain = 0.99999;
constexpr double kFreezeGlideSeconds = 0.02;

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

// All lanes set, then none: the eight lanes from kLeadingLanes + 14 - 2 j + 8 v have the lanes of
// sections 0..j set in vector v of a pipeline (j < 8).
constexpr uint64_t kLeadingLanes[32] = {~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull,
                                        ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull, ~0ull};

__attribute__((always_inline)) inline RevU8 LoadU8(const uint64_t* p)
{
    RevU8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// N sections in series over a chunk of the wet pair as a pipeline: four sections to a vector
// (left and right side by side), section j at step t on sample t - j, so that the sections of
// one sample no longer wait for each other. The same operations per section and sample as
// RunCascade.
template <int N>
__attribute__((always_inline)) inline void RunPipeline(StereoBiquad* const* sections, double* wetL, double* wetR,
                                                       int len)
{
    constexpr int V = (N + 3) / 4;  // vectors of four sections
    constexpr int last = N - 1;     // the section whose output leaves the pipeline
    // Slots after the last section pass their input through (their results are never used).
    double c[7][8 * V];
    for (int lane = 0; lane < 8 * V; ++lane) {
        const int j = lane / 2;
        const StereoBiquad identity;
        const StereoBiquad& sec = j < N ? *sections[j] : identity;
        c[0][lane] = sec.b0;
        c[1][lane] = sec.b1;
        c[2][lane] = sec.b2;
        c[3][lane] = sec.a1;
        c[4][lane] = sec.a2;
        c[5][lane] = sec.z1[lane % 2];
        c[6][lane] = sec.z2[lane % 2];
    }
    RevV8 b0[V], b1[V], b2[V], a1[V], a2[V], z1[V], z2[V], y[V];
    for (int v = 0; v < V; ++v) {
        b0[v] = Load8(c[0] + 8 * v);
        b1[v] = Load8(c[1] + 8 * v);
        b2[v] = Load8(c[2] + 8 * v);
        a1[v] = Load8(c[3] + 8 * v);
        a2[v] = Load8(c[4] + 8 * v);
        z1[v] = Load8(c[5] + 8 * v);
        z2[v] = Load8(c[6] + 8 * v);
        y[v] = (RevV8){};
    }
    const int steps = len + last;
    for (int t = 0; t < steps; ++t) {
        // Section 0 takes the next sample, every other one its predecessor's last output.
        const RevV8 in = t < len ? (RevV8){wetL[t], wetR[t]} : (RevV8){};
        RevV8 x[V];
        x[0] = __builtin_shufflevector(y[0], in, 8, 9, 0, 1, 2, 3, 4, 5);
        if constexpr (V > 1)
            x[1] = __builtin_shufflevector(y[1], y[0], 14, 15, 0, 1, 2, 3, 4, 5);
        // At the edges of the chunk only sections t - len < j <= t have a sample: the lanes of
        // the sections up to t, without those up to t - len.
        const bool edge = t < last || t >= len;
        RevU8 run[V];
        if (edge) {
            const int upTo = t < 7 ? t : 7, before = t - len;
            for (int v = 0; v < V; ++v) {
                run[v] = LoadU8(kLeadingLanes + 14 - 2 * upTo + 8 * v);
                if (before >= 0)
                    run[v] &= ~LoadU8(kLeadingLanes + 14 - 2 * before + 8 * v);
            }
        }
        for (int v = 0; v < V; ++v) {
            const RevV8 ny = b0[v] * x[v] + z1[v];
            // The terms without this step's output first: one operation from it to the state.
            const RevV8 nz1 = (b1[v] * x[v] + z2[v]) - a1[v] * ny;
            const RevV8 nz2 = b2[v] * x[v] - a2[v] * ny;
            if (edge) {
                z1[v] = run[v] ? nz1 : z1[v];
                z2[v] = run[v] ? nz2 : z2[v];
            } else {
                z1[v] = nz1;
                z2[v] = nz2;
            }
            y[v] = ny;
        }
        if (t >= last) {
            wetL[t - last] = y[last / 4][2 * (last % 4)];
            wetR[t - last] = y[last / 4][2 * (last % 4) + 1];
        }
    }
    for (int j = 0; j < N; ++j) {
        sections[j]->z1 = (RevPair){z1[j / 4][2 * (j % 4)], z1[j / 4][2 * (j % 4) + 1]};
        sections[j]->z2 = (RevPair){z2[j / 4][2 * (j % 4)], z2[j / 4][2 * (j % 4) + 1]};
    }
}

// The sum of the eight lines in every lane: in line order for the portable and AVX variants,
// as a tree of pairs in the wider ones (each lane adds the same two terms, so all lanes agree).
template <int Variant>
__attribute__((always_inline)) inline RevV8 LineSum(RevV8 y)
{
    if (Variant >= 2) {
        y += __builtin_shufflevector(y, y, 4, 5, 6, 7, 0, 1, 2, 3);
        y += __builtin_shufflevector(y, y, 2, 3, 0, 1, 6, 7, 4, 5);
        return y + __builtin_shufflevector(y, y, 1, 0, 3, 2, 5, 4, 7, 6);
    }
    double sum = 0.0;
    for (int k = 0; k < ReverbEngine::kLines; ++k)
        sum += y[k];
    return (RevV8){} + sum;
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

// The eight lines read between frame i0 and i0 + 1 at fraction f; at[k] is 8 * i0 + k, the
// position of line k's sample i0 in the ring of frames.
__attribute__((always_inline)) inline RevV8 ReadLines(const float* ring, const int32_t* at, RevV8 f)
{
    RevF8 r0, r1;
    for (int k = 0; k < ReverbEngine::kLines; ++k) {
        r0[k] = ring[at[k]];
        r1[k] = ring[at[k] + ReverbEngine::kLines];
    }
    return (1.0 - f) * __builtin_convertvector(r0, RevV8) + f * __builtin_convertvector(r1, RevV8);
}

// Rows r[j] of eight lanes as columns: c[k][j] = r[j][k].
__attribute__((always_inline)) inline void Transpose8(const RevV8* r, RevV8* c)
{
    RevV8 t[8], u[8];
    for (int j = 0; j < 8; j += 2) {
        t[j] = __builtin_shufflevector(r[j], r[j + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        t[j + 1] = __builtin_shufflevector(r[j], r[j + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    for (int j = 0; j < 8; j += 4)
        for (int i = 0; i < 2; ++i) {
            u[j + i] = __builtin_shufflevector(t[j + i], t[j + i + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            u[j + i + 2] = __builtin_shufflevector(t[j + i], t[j + i + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    for (int i = 0; i < 4; ++i) {
        c[i] = __builtin_shufflevector(u[i], u[i + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        c[i + 4] = __builtin_shufflevector(u[i], u[i + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// One frame into the ring at write (the guard frame after its end mirrors frame 0), then the
// write position moves on.
__attribute__((always_inline)) inline void WriteLines(float* ring, int32_t& write, int32_t lineSize, RevV8 out)
{
    const RevF8 frame = __builtin_convertvector(out, RevF8);
    std::memcpy(ring + static_cast<size_t>(write) * ReverbEngine::kLines, &frame, sizeof frame);
    if (write == 0)
        std::memcpy(ring + static_cast<size_t>(lineSize) * ReverbEngine::kLines, &frame, sizeof frame);
    if (++write >= lineSize)
        write = 0;
}
}  // namespace

// The feedback network's values for one block, and the state it carries from chunk to chunk
// (in registers while the block runs).
struct ReverbEngine::NetworkPass {
    float* ring;  // frames of the eight lines' samples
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
    p.ring = lines_.data();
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
// the write index alone), so that the network's reads start at once; readIndex holds each
// line's place in the ring of frames.
__attribute__((always_inline)) inline void ReverbEngine::readPositionStage(NetworkPass& p, int len,
                                                                           int32_t (*readIndex)[kLines],
                                                                           double (*readFrac)[kLines], double* glide)
{
    const int32_t lineSize = p.lineSize;
    const double lineSizeD = p.lineSizeD;
    const RevI8x32 lane = {0, 1, 2, 3, 4, 5, 6, 7};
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
            const RevI8x32 at = i0 * kLines + lane;
            std::memcpy(readIndex[ci], &at, sizeof at);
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
            const RevI8x32 at = i0 * kLines + lane;
            std::memcpy(readIndex[ci], &at, sizeof at);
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
template <int Variant>
__attribute__((always_inline)) inline void ReverbEngine::feedbackStage(NetworkPass& p, int len,
                                                                       const int32_t (*readIndex)[kLines],
                                                                       const double (*readFrac)[kLines],
                                                                       const double* glide, const double* dIn,
                                                                       double* wetL, double* wetR)
{
    float* const ring = p.ring;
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
        const RevV8 v = ReadLines(ring, readIndex[ci], Load8(readFrac[ci]));
        const double wdA = (1.0 - a) * p.wd;
        const RevV8 y = (1.0 - wdA) * v + damp;
        damp = wdA * y;
        const RevV8 xk = y - 0.25 * LineSum<Variant>(y);
        RevV8 dk;
        if (decayEq) {
            RevV8 g[kDecayBands];
            for (int j = 0; j < kDecayBands; ++j)
                g[j] = (1.0 - a) * p.liveBandG[j] + a * kFrozenGain;
            dk = DecayEqBands(lp, cross, xk, g);
        } else {
            dk = xk * ((1.0 - a) * p.liveGain + a * kFrozenGain);
        }
        WriteLines(ring, write, lineSize, (1.0 - a) * p.liveInGain * dIn[ci] + dk);

        Store8(lineOut[ci], y);
    }
    for (int ci = 0; !p.frozenPath && ci < len; ++ci) {
        // Modulated line reads through the damping sections.
        const RevV8 v = ReadLines(ring, readIndex[ci], Load8(readFrac[ci]));
        const RevV8 y = p.b0 * v + damp;
        damp = p.wd * y;
        // Householder mix, decay and line writes.
        const RevV8 xk = y - 0.25 * LineSum<Variant>(y);
        RevV8 dk;
        if (decayEq) {
            dk = DecayEqBands(lp, cross, xk, p.bandG);
        } else {
            dk = xk * p.gain;
        }
        WriteLines(ring, write, lineSize, p.inGain * dIn[ci] + dk);

        Store8(lineOut[ci], y);
    }
    p.write = write;
    p.damp = damp;
    for (int j = 0; j < kCrossovers; ++j)
        p.lp[j] = lp[j];

    // The lines' part of the wet pair, eight samples side by side; each sample's terms summed in
    // line order, in the same operations as the rest below (so block sizes change no bit).
    const RevV8 weightL = p.weightL, weightR = p.weightR;
    int ci = 0;
    for (; ci + 8 <= len; ci += 8) {
        RevV8 rows[kLines], y[kLines];
        for (int j = 0; j < 8; ++j)
            rows[j] = Load8(lineOut[ci + j]);
        Transpose8(rows, y);
        RevV8 l = (RevV8){} + weightL[0] * y[0], r = (RevV8){} + weightR[0] * y[0];
        for (int k = 1; k < kLines; ++k) {
            l += weightL[k] * y[k];
            r += weightR[k] * y[k];
        }
        Store8(wetL + ci, Load8(wetL + ci) + l);
        Store8(wetR + ci, Load8(wetR + ci) + r);
    }
    for (; ci < len; ++ci) {
        const double* y = lineOut[ci];
        double l = 0.0 + weightL[0] * y[0], r = 0.0 + weightR[0] * y[0];
        for (int k = 1; k < kLines; ++k) {
            l += weightL[k] * y[k];
            r += weightR[k] * y[k];
        }
        wetL[ci] += l;
        wetR[ci] += r;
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
template <int Variant>
__attribute__((always_inline)) inline void ReverbEngine::filterStage(StereoBiquad* const* sections, int count,
                                                                     double* wetL, double* wetR, int len)
{
    // The pipeline where the eight lanes of a vector make it pay (from four sections on).
    if (Variant == 3 && count >= 4) {
        switch (count) {
        case 4:
            RunPipeline<4>(sections, wetL, wetR, len);
            break;
        case 5:
            RunPipeline<5>(sections, wetL, wetR, len);
            break;
        case 6:
            RunPipeline<6>(sections, wetL, wetR, len);
            break;
        case 7:
            RunPipeline<7>(sections, wetL, wetR, len);
            break;
        default:
            RunPipeline<8>(sections, wetL, wetR, len);
            break;
        }
    } else {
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
    const double duckRelease = duckRelease_, duckAmount = duckAmount_;
    const double duckScale = 1.0 / duckReference_;  // a power of two: the same bits as dividing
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
        const double target = duckAmount > 0.0 ? 1.0 - duckAmount * std::min(duckEnv * duckScale, 1.0) : 1.0;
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

// The same per-sample arithmetic for every instruction set, sums in the same order; the wider
// variants run the eight independent lines in wider registers, and AVX2 and AVX-512 may fuse
// each product with the sum it feeds.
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
            feedbackStage<Variant>(net, len, readIndex, readFrac, glide, dIn, wetL, wetR);
            filterStage<Variant>(sections, sectionCount, wetL, wetR, len);
            outputStage(inL, inR, wetL, wetR, left + start, right ? right + start : nullptr, len);
            analyser_.processVariant(Variant, chunkAnalyserIn_, len);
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
