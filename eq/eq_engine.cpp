/*
 * Filters one or two channels of doubles in place through a series of biquad bands, with gliding
 * settings, level-driven band gains, fades for bands that come, go or change shape, and one output
 * gain. prepare has to run first: it sets the rate, the glide coefficients and the first filter
 * designs. processBlock then takes one of four routes: audition, long steady runs, batched dynamic
 * runs, or single sub-blocks that glide, detect, design, fade and filter in that order. The routes
 * share the sections' states and designKey_, which records the values a band's coefficients were
 * made from, so code that writes coefficients must update the key too.
 */
#include "eq/eq_engine.h"

#include "eq/eq_fast_math.h"
#include "eq/eq_lanes.h"
#include "framework/cpu_features.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

namespace qelmar::eq {
namespace {

constexpr double kPi = 3.14159265358979323846;

using v2d = double __attribute__((vector_size(16)));

// Read once at load, so that process never takes a guard.
const bool kHasAvx = CpuHas(CpuLevel::kAvx);
// Gates the functions built for target("avx2,fma"), so this level has to stand for both
// instruction sets.
const bool kHasFma = CpuHas(CpuLevel::kAvx2);
const bool kHasAvx512 = CpuHas(CpuLevel::kAvx512);

// Advances the envelopes, gains and Bell coefficients in io by the given number of sub-blocks. The
// tests go from the widest instruction set down, because a CPU with AVX-512 passes the AVX2 test
// as well and would otherwise never reach the first branch.
void RunDynamicLanes(DynamicLanesIo& io, int steps)
{
    if (kHasAvx512)
        DynamicLanes512(io, steps);
    else if (kHasFma)
        DynamicLanesAvx2(io, steps);
    else
        DynamicLanes(io, steps);
}

// Zeroes the two delay values and leaves the coefficients, so a band can restart from silence
// without being redesigned.
void ClearState(BiquadSection& s)
{
    s.s1 = 0.0;
    s.s2 = 0.0;
}

// 0 dB band-pass at f, written into a section's coefficients.
void BandPass(BiquadSection& sec, double fs, double f, double q)
{
    // The states are left alone, so a running filter can be retuned. With fs = 48000, f = 12000
    // and q = 0.5: w0 = pi/2, alpha = 1, a0 = 2, which gives b0 = 0.5, b2 = -0.5, a2 = 0 and an a1
    // of practically 0; the gain at f is exactly 1. Both callers hold f between 10 Hz and 0.49 fs
    // and q at 0.05 or more, which keeps the sine positive and the division finite.
    const double w0 = 2.0 * kPi * f / fs;
    const double alpha = std::sin(w0) / (2.0 * q);
    const double a0 = 1.0 + alpha;
    sec.b0 = alpha / a0;
    sec.b1 = 0.0;
    sec.b2 = -alpha / a0;
    sec.a1 = -2.0 * std::cos(w0) / a0;
    sec.a2 = (1.0 - alpha) / a0;
}

}  // namespace

// Gives the arrays defined values but designs no filter; that is left to prepare, which needs the
// sample rate and also puts the envelopes at -120 dB.
EqEngine::EqEngine()
{
    for (int b = 0; b < kBands; ++b) {
        sectionCount[b] = 1;
        runType_[b] = bands[b].type;
        envelopeDb[b] = 0.0;
        dynGainDb[b] = 0.0;
    }
}

// Mute wins over solo: a band with both flags is inactive. Once any band is soloed, a band without
// the flag is inactive even when it is on, and anySolo counts the flags of bands that are off too.
bool EqEngine::isActive(int32_t band) const
{
    const BandSetting& s = bands[band];
    if (!s.on || s.mute)
        return false;
    return !anySolo() || s.solo;
}

// A soloInBlock_ of 0 or 1 is the answer processBlock stored for the running block; a negative
// value means nothing is stored, and the flags are scanned anew.
bool EqEngine::anySolo() const
{
    if (soloInBlock_ >= 0)
        return soloInBlock_ > 0;
    bool any = false;
    for (const BandSetting& o : bands)
        any = any || o.solo;
    return any;
}

// Both channels' states are cleared so that the newly chosen band does not start with the ringing
// of the one before. A number outside 0 to kBands - 1 ends the audition, because processBlockBody
// checks the range.
void EqEngine::setAuditionBand(int32_t band)
{
    auditionBand = band;
    ClearState(auditionSection[0]);
    ClearState(auditionSection[1]);
}

// Brings both channels' sections in line with the band's glided values by the cheapest of three
// ways: nothing when designKey_ already matches, a gain-only update for a moving Bell with
// unchanged corner and Q, or a full design. The delay states are kept, so the filter runs on
// without a restart. It reads runType_, wet_ and the smoothed values, which must be set before the
// call.
void EqEngine::updateBandCoefficients(int32_t i)
{
    BandSetting b = bands[i];
    // During a cross-fade these sections keep the old shape; the shape the user chose is designed
    // separately into incoming_.
    b.type = runType_[i];
    const double f = freqSmooth[i].current;
    const double g = gainSmooth[i].current + (b.dynOn ? dynGainDb[i] : 0.0);
    const double q = qSmooth[i].current;
    // A Bell redesigned every sub-block (its dynamics run or its values glide) takes its
    // A = 10^(g/40) from our own 10^x, a few ulp from pow; a settled one is designed with pow.
    const bool moving = b.dynOn || freqSmooth[i].current != freqSmooth[i].target ||
                        gainSmooth[i].current != gainSmooth[i].target || qSmooth[i].current != qSmooth[i].target;
    // Within 60 dB the argument g / 40 stays between -1.5 and 1.5. ownExp is also part of the key,
    // so when a glide ends the flag flips, the key no longer matches, and the Bell is designed
    // once more with pow.
    const bool ownExp = moving && b.type == kEqBell && std::fabs(g) <= 60.0;
    DesignKey& key = designKey_[i];
    if (ownExp && key.valid && key.ownExp && key.type == kEqBell && key.rate == sampleRate && key.freq == f &&
        key.q == q) {
        // Only the gain moves: DesignEqBellCached's operations from the stored cosine and alpha.
        if (key.gain != g) {
            // At g = 0, A is 1 and aa equals ad, so b0 is 1, b1 equals a1 and b2 equals a2: the
            // Bell passes its input unchanged. At g = 40, A is 10, which widens the numerator's
            // alpha tenfold and narrows the denominator's to a tenth.
            const double A = Exp10Small(g / 40.0);
            const double c2 = -2 * key.c, aa = key.alpha * A, ad = key.alpha / A;
            const double a0 = 1 + ad;
            BiquadCoeffs o;
            o.b0 = (1 + aa) / a0;
            o.b1 = c2 / a0;
            o.b2 = (1 - aa) / a0;
            o.a1 = c2 / a0;
            o.a2 = (1 - ad) / a0;
            static_cast<BiquadCoeffs&>(sections[0][i][0]) = o;
            static_cast<BiquadCoeffs&>(sections[1][i][0]) = o;
            key.gain = g;
        }
    } else if (!(key.valid && key.type == b.type && key.rate == sampleRate && key.freq == f && key.gain == g &&
                 key.q == q && key.ownExp == ownExp)) {
        // Room for the four sections a band can have; a Bell uses one, which is why n starts at 1
        // and the ownExp branch leaves it there.
        BiquadCoeffs out[4];
        int32_t n = 1;
        if (ownExp)
            out[0] = DesignEqBellCached(sampleRate, f, Exp10Small(g / 40.0), q, trig_[i]);
        else
            n = DesignEqFilterCached(b.type, sampleRate, f, g, q, out, trig_[i]);
        for (int32_t k = 0; k < n; ++k) {
            // Assigning through the coefficient base type leaves the section's delay values as
            // they are, so a redesign in mid-signal does not reset the filter.
            static_cast<BiquadCoeffs&>(sections[0][i][k]) = out[k];
            static_cast<BiquadCoeffs&>(sections[1][i][k]) = out[k];
        }
        key.valid = true;
        key.type = b.type;
        key.rate = sampleRate;
        key.freq = f;
        key.gain = g;
        key.q = q;
        key.count = n;
        key.ownExp = ownExp;
        // Kept for the gain-only branch above and for fillDynamicLanes. Q is held to 0.05 to 24
        // before the division: a Q of 0.01 divides by 0.1, not by 0.02.
        if (b.type == kEqBell) {
            key.c = trig_[i][0].c;
            key.alpha = trig_[i][0].s / (2.0 * std::min(std::max(q, 0.05), 24.0));
        }
    }
    // A band that is silent and inactive gets a count of 0, which makes the filter loops skip it.
    // key.count still holds the real number, so the band can return without a new design.
    sectionCount[i] = wet_[i] > 0.0 || isActive(i) ? key.count : 0;
    if (nextType_[i] >= 0)
        designIncoming(i);
}

// Recounts the sections from the running shapes without designing anything. A band just switched
// off keeps its count while wet_ is above 0, so that its fade-out can still be filtered.
void EqEngine::updateActiveBands()
{
    for (int b = 0; b < kBands; ++b)
        sectionCount[b] = isActive(b) || wet_[b] > 0.0 ? EqFilterSectionCount(runType_[b]) : 0;
}

// Clears all the sections of the band in both channels, whatever number is in use, so a later
// shape with more sections finds no old state.
void EqEngine::clearBandState(int32_t band)
{
    for (int ch = 0; ch < 2; ++ch)
        for (BiquadSection& s : sections[ch][band])
            ClearState(s);
}

// Designs the shape that is fading in, with the same glided values and dynamic gain as the running
// one. There is no key here, so each call designs anew; the states in incoming_ run on.
void EqEngine::designIncoming(int32_t i)
{
    const double g = gainSmooth[i].current + (bands[i].dynOn ? dynGainDb[i] : 0.0);
    BiquadCoeffs out[4];
    nextCount_[i] = DesignEqFilter(nextType_[i], sampleRate, freqSmooth[i].current, g, qSmooth[i].current, out);
    for (int32_t k = 0; k < nextCount_[i]; ++k) {
        static_cast<BiquadCoeffs&>(incoming_[0][i][k]) = out[k];
        static_cast<BiquadCoeffs&>(incoming_[1][i][k]) = out[k];
    }
}

// True in three cases: a wet level is off its target, a cross-fade runs, or an audible band was
// given a new shape that stepFades has not yet picked up. A new shape on a silent band does not
// count, since there is nothing to fade from.
bool EqEngine::anyFade() const
{
    for (int b = 0; b < kBands; ++b)
        if (wet_[b] != wetTarget(b) || nextType_[b] >= 0 || (wet_[b] > 0.0 && bands[b].type != runType_[b]))
            return true;
    return false;
}

// Moves each band's wet level and cross-fade on by one sub-block and leaves the start and end
// values for filterFading to ramp between. The output glide must have stepped already:
// outputBeforeDb is its value before that step, outputSmooth.current the one after.
void EqEngine::stepFades(int32_t m, double outputBeforeDb)
{
    const double step = fadeStep_ * m;
    const double outTarget = outputSmooth.target, out = outputSmooth.current;
    const bool gliding = std::fabs(out - outTarget) > kLinkDb;
    // The gain where the glide ends relative to the gain now.
    const double ratio = gliding ? std::pow(10.0, (outTarget - out) / 20.0) : 1.0;
    for (int b = 0; b < kBands; ++b) {
        if (wet_[b] == 0.0) {
            // Silent: take up the band's shape at once, and start any run from cleared states.
            nextType_[b] = -1;
            xf_[b] = 0.0;
            const bool reshape = runType_[b] != bands[b].type;
            runType_[b] = bands[b].type;
            if (wetTarget(b) > 0.0) {
                // The states are left from whenever the band was last heard; without clearing,
                // that old signal would ring into the fade-in.
                clearBandState(b);
                if (reshape || sectionCount[b] == 0)
                    updateBandCoefficients(b);
            }
        } else if (nextType_[b] < 0 && bands[b].type != runType_[b]) {
            // The incoming shape is fixed here for the whole cross-fade. If the type changes again
            // meanwhile, the running cross-fade finishes first, and the next stepFades then sees
            // the difference and starts another one.
            nextType_[b] = bands[b].type;
            xf_[b] = 0.0;
            for (int ch = 0; ch < 2; ++ch)
                for (BiquadSection& s : incoming_[ch][b])
                    ClearState(s);
            designIncoming(b);
        }

        // xt below 0 means there is no cross-fade, 0 leads back to the running shape and 1 on to
        // the incoming one.
        const double from = wet_[b], target = wetTarget(b);
        // Toward the new shape, or back when the band returned to the running one.
        const double xt = nextType_[b] < 0 ? -1.0 : bands[b].type == runType_[b] ? 0.0 : 1.0;
        double to = target, xTo = 0.0;
        if (gliding && (from != target || xt >= 0.0)) {
            // Old and new state mixed so that the old one is heard at no more than its own gain,
            // the new one at no more than the glide's share of its gain, and never faster than
            // the fixed fade.
            FadeLink& k = link_[b];
            // A changed goal starts a new link from the levels reached so far with a share of 0,
            // so the level bends toward the new goal instead of jumping.
            if (!k.on || k.toDb != outTarget || k.wetGoal != target || k.xfGoal != xt)
                k = FadeLink{true, outputBeforeDb, outTarget, from, target, xf_[b], xt, 0.0};
            // p is the part of the glide done, in dB. Going from 0 to -20 dB with the output now
            // at -5, p is 0.25 and ratio is 10^(-15/20), about 0.178, so the share may rise to
            // about 0.044. The outer max keeps the share from falling back, and the step term caps
            // its rise per sub-block.
            const double p = std::min(1.0, std::max(0.0, (k.fromDb - out) / (k.fromDb - k.toDb)));
            k.share = std::min(std::min(1.0, k.share + step), std::max(k.share, p * ratio));
            if (k.share < 1.0) {
                to = k.wetFrom + (target - k.wetFrom) * k.share;
                xTo = k.xfFrom + (xt - k.xfFrom) * k.share;
            } else {
                // At a full share both levels take their goals exactly rather than by arithmetic,
                // because anyFade compares with != and a rounding remainder would keep the fade
                // alive.
                xTo = xt;
            }
        } else {
            link_[b].on = false;
            // The clamp lands on the target itself: from 0.95 with a step of 0.1 toward 1, the
            // result is 1 and not 1.05.
            to = from == target ? target
                                : (target > from ? std::min(target, from + step) : std::max(target, from - step));
            if (xt >= 0.0) {
                const double x0 = xf_[b];
                xTo = xt > x0 ? std::min(xt, x0 + step) : std::max(xt, x0 - step);
            }
        }
        // filterFading ramps from mixFrom_ to mixTo_ over the sub-block, while wet_ already holds
        // the end value and is where the next step starts.
        mixFrom_[b] = from;
        mixTo_[b] = to;
        wet_[b] = to;
        // Silent at both ends: drop the sections. Otherwise a band that had been dropped gets its
        // count back before the filters look at it.
        if (from == 0.0 && to == 0.0)
            sectionCount[b] = 0;
        else if (sectionCount[b] == 0)
            sectionCount[b] = EqFilterSectionCount(runType_[b]);

        xfFrom_[b] = xfTo_[b] = 0.0;
        if (xt >= 0.0) {
            xfFrom_[b] = xf_[b];
            xfTo_[b] = xTo;
            xf_[b] = xTo;
        }
    }
}

// Call this after filterFading: in the sub-block where xf_ reaches 1, the ramp still needs the old
// shape as well as the new one.
void EqEngine::finishCrossFades()
{
    for (int b = 0; b < kBands; ++b) {
        if (nextType_[b] < 0)
            continue;
        if (xf_[b] >= 1.0) {
            // The new shape is all that is heard: it becomes the band's sections.
            for (int ch = 0; ch < 2; ++ch)
                for (int k = 0; k < 4; ++k)
                    sections[ch][b][k] = incoming_[ch][b][k];
            // runType_ must change before updateBandCoefficients, which designs for it. The copied
            // sections bring their states along, so the new shape runs on, and the call gives the
            // band a key and a count that match it.
            runType_[b] = nextType_[b];
            nextType_[b] = -1;
            xf_[b] = 0.0;
            updateBandCoefficients(b);
        } else if (xf_[b] <= 0.0 && bands[b].type == runType_[b]) {
            // The fade went all the way back to the running shape, so the incoming one is simply
            // dropped.
            nextType_[b] = -1;
        }
    }
}

// Takes the negative mean of the summed band responses at 24 frequencies spaced evenly on a log
// scale, from 20 Hz at k = 0 to 20 kHz at k = 23. It uses the settings themselves, not the glided
// values, and leaves mute, solo and dynamics out of account.
double EqEngine::computeAutoGain()
{
    double total = 0.0;
    for (int i = 0; i < kBands; ++i) {
        const BandSetting& b = bands[i];
        if (!b.on)
            continue;
        BiquadCoeffs c[4];
        const int32_t n = DesignEqFilter(b.type, sampleRate, b.freqHz, b.gainDb, b.q, c);
        for (int k = 0; k < 24; ++k) {
            const double f = 20.0 * std::pow(1000.0, k / 23.0);
            double sum = 0.0;
            for (int32_t s = 0; s < n; ++s)
                sum += BiquadMagnitudeDb(c[s], f, sampleRate);
            total += sum;
        }
    }
    // A summed response of +3 dB at all 24 points gives a total of 72 and a gain of -3 dB. The
    // limit of 12 dB either way keeps extreme settings from moving the output further.
    const double g = total / -24.0;
    autoGainDb = std::min(std::max(g, -12.0), 12.0);
    return autoGainDb;
}

// Puts the engine at the present settings for a new rate, with no glide or fade pending. All
// states are cleared and all keys dropped, since coefficients and time constants depend on the
// rate.
void EqEngine::prepare(double fs)
{
    sampleRate = fs;
    for (int b = 0; b < kBands; ++b) {
        for (int ch = 0; ch < 2; ++ch) {
            for (BiquadSection& s : sections[ch][b])
                ClearState(s);
            ClearState(detector[ch][b]);
            detS1_[2 * b + ch] = 0.0;
            detS2_[2 * b + ch] = 0.0;
        }
        envelopeDb[b] = -120.0;
        dynGainDb[b] = 0.0;
        runType_[b] = bands[b].type;
        // Active bands start fully in, without a fade. This and runType_ must be set before the
        // second loop, because updateBandCoefficients takes the section count and the shape from
        // them.
        wet_[b] = isActive(b) ? 1.0 : 0.0;
        nextType_[b] = -1;
        xf_[b] = 0.0;
        link_[b].on = false;
        designKey_[b].valid = false;
        detectorKey_[b] = DetectorKey();
        dynKey_[b].valid = false;
    }
    fadeStep_ = 1.0 / (kFadeSeconds * fs);
    // A glide with a time constant of 15 ms: at 48000 Hz that is 720 samples, and c is
    // exp(-1/720), about 0.9986 per sample.
    const double c = std::exp(-1.0 / (0.015 * fs));
    for (int b = 0; b < kBands; ++b) {
        freqSmooth[b].coefficient = c;
        gainSmooth[b].coefficient = c;
        qSmooth[b].coefficient = c;
        // Current and target are set together so that nothing glides at the start, and before the
        // design call below, which reads the current values.
        freqSmooth[b].current = freqSmooth[b].target = bands[b].freqHz;
        gainSmooth[b].current = gainSmooth[b].target = bands[b].gainDb;
        qSmooth[b].current = qSmooth[b].target = bands[b].q;
        updateBandCoefficients(b);
    }
    outputSmooth.coefficient = c;
    // Must come before the output target, which adds autoGainDb.
    computeAutoGain();
    outputSmooth.current = outputSmooth.target = outputDb + (autoGainOn ? autoGainDb : 0.0);
    ClearState(auditionSection[0]);
    ClearState(auditionSection[1]);
}

// Gives the per-sample glide factor for m samples at once, for example 0.9 and m = 2 give 0.81.
// Slot 0 is for full sub-blocks and slot 1 for all shorter ones, so a short tail at the end of
// each block does not push out the value used most.
double EqEngine::smoothingFactor(double coefficient, int32_t m)
{
    const int slot = m == kSubBlock ? 0 : 1;
    if (powCoef_[slot] != coefficient || powM_[slot] != m) {
        powCoef_[slot] = coefficient;
        powM_[slot] = m;
        powValue_[slot] = std::pow(coefficient, static_cast<double>(m));
    }
    return powValue_[slot];
}

// A bypassed block returns with its samples and all filter states untouched.
void EqEngine::processBlock(double* const* channels, int32_t channelCount, int32_t sampleCount)
{
    if (bypass)
        return;
    // The settings stay as they are for the whole block: the solo flags are read once.
    soloInBlock_ = -1;
    // The reset just before matters: with an old value still stored, anySolo would return that
    // instead of scanning the flags.
    soloInBlock_ = anySolo() ? 1 : 0;
    processBlockBody(channels, channelCount, sampleCount);
    // Back to no stored answer, so that isActive reads the live flags when called between blocks.
    soloInBlock_ = -1;
}

// Picks the route for the block; channels past the second are left as they are. The audition
// replaces the whole equalizer, so neither the bands nor the output gain run during it.
void EqEngine::processBlockBody(double* const* channels, int32_t channelCount, int32_t sampleCount)
{
    channelCount = std::min(channelCount, static_cast<int32_t>(2));
    if (auditionBand >= 0 && auditionBand < kBands) {
        processAudition(channels, channelCount, sampleCount);
        return;
    }
    if (sampleCount > kSubBlock && isSteady()) {
        // Every sub-block would redesign to the same coefficients and gain: filter in long runs.
        for (int b = 0; b < kBands; ++b)
            if (bands[b].on)
                updateBandCoefficients(b);
        const double g = outputGain();
        // Pieces of at most kRun samples, the size of the local buffers in filterStereo and
        // filterMono.
        for (int32_t off = 0; off < sampleCount; off += kRun) {
            const int32_t m = std::min(kRun, sampleCount - off);
            if (channelCount >= 2)
                filterStereo(channels[0] + off, channels[1] + off, m, g);
            else if (channelCount == 1)
                filterMono(channels[0] + off, m, g);
        }
        return;
    }
    int32_t off = 0;
    // Batches cover whole sub-blocks only. With five whole ones and a partial one, off ends at 5 *
    // kSubBlock and the loop below filters the rest; if the batch is refused, off stays 0 and that
    // loop does everything.
    const int32_t whole = sampleCount / kSubBlock;
    if (whole >= 2 && channelCount >= 1 && prepareDynamicRun(channelCount)) {
        for (int32_t k = 0; k < whole; k += DynamicLanesIo::kMaxSteps)
            processDynamicRun(channels, channelCount, k * kSubBlock,
                              std::min<int32_t>(DynamicLanesIo::kMaxSteps, whole - k));
        off = whole * kSubBlock;
    }
    for (; off < sampleCount; off += kSubBlock)
        processSubBlock(channels, channelCount, off, std::min(kSubBlock, sampleCount - off));
}

// True when nothing would differ from one sub-block to the next. A band with dynamics on rules
// this out even while its gain stands still, and a band that is off but still holds a dynamic gain
// needs processSubBlock to reset it.
bool EqEngine::isSteady() const
{
    if (outputSmooth.current != outputSmooth.target || anyFade())
        return false;
    for (int b = 0; b < kBands; ++b) {
        if (bands[b].on) {
            if (bands[b].dynOn || freqSmooth[b].current != freqSmooth[b].target ||
                gainSmooth[b].current != gainSmooth[b].target || qSmooth[b].current != qSmooth[b].target)
                return false;
        } else if (dynGainDb[b] != 0.0) {
            return false;
        }
    }
    return true;
}

// Calls pow only when the dB value has changed. The sign is applied outside the cache, so a change
// of phaseInvert takes effect without a new dB value.
double EqEngine::outputGain()
{
    if (outputSmooth.current != gainDbCached_) {
        gainDbCached_ = outputSmooth.current;
        gainLinCached_ = std::pow(10.0, outputSmooth.current / 20.0);
    }
    return phaseInvert ? -gainLinCached_ : gainLinCached_;
}

// Replaces the signal with a band-pass around the band's set frequency. Q is raised to at least
// 0.3, so a very broad band still gives a recognizable region, and the frequency stops at 0.49 of
// the rate, 23520 Hz at 48000.
void EqEngine::processAudition(double* const* channels, int32_t channelCount, int32_t sampleCount)
{
    const BandSetting& b = bands[auditionBand];
    const double f = std::min(0.49 * sampleRate, std::max(10.0, b.freqHz));
    const double q = std::min(24.0, std::max(0.05, std::max(b.q, 0.3)));
    if (channelCount < 1)
        return;
    for (int32_t ch = 0; ch < channelCount; ++ch) {
        BiquadSection& s = auditionSection[ch];
        BandPass(s, sampleRate, f, q);
        double* x = channels[ch];
        double s1 = s.s1, s2 = s.s2;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const double in = x[i];
            const double y = s.b0 * in + s1;
            s1 = s.b1 * in - s.a1 * y + s2;
            s2 = s.b2 * in - s.a2 * y;
            x[i] = y;
        }
        s.s1 = s1;
        s.s2 = s2;
    }
}

void EqEngine::prepareDetector(int32_t band, int32_t channelCount)
{
    DetectorKey& key = detectorKey_[band];
    if (key.rate == sampleRate && key.rawFreq == freqSmooth[band].current && key.rawQ == qSmooth[band].current &&
        key.valid[0] && (channelCount < 2 || key.valid[1]))
        return;
    key.rawFreq = freqSmooth[band].current;
    key.rawQ = qSmooth[band].current;
    const double f = std::min(0.49 * sampleRate, std::max(10.0, freqSmooth[band].current));
    const double q = std::min(24.0, std::max(0.05, std::max(qSmooth[band].current, 0.5)));
    if (!(key.rate == sampleRate && key.freq == f && key.q == q)) {
        key.valid[0] = key.valid[1] = false;
        key.rate = sampleRate;
        key.freq = f;
        key.q = q;
    }
    for (int32_t ch = 0; ch < channelCount; ++ch) {
        if (!key.valid[ch]) {
            BiquadSection& d = detector[ch][band];
            BandPass(d, sampleRate, f, q);
            const double c[5] = {d.b0, d.b1, d.b2, d.a1, d.a2};
            // The lanes want one row per coefficient, with band b's left channel at 2b and its
            // right at 2b + 1.
            for (int j = 0; j < 5; ++j)
                detCoef_[j][2 * band + ch] = c[j];
            key.valid[ch] = true;
        }
    }
}

// A Bell whose corner and Q are those of its last design is redesigned from its gain alone, as
// updateBandCoefficients does, in the lanes (gainOnly); every other band through it.
void EqEngine::fillDynamicLanes(DynamicLanesIo& io, uint32_t dynBands, int32_t m, bool* gainOnly)
{
    for (int b = 0; b < kBands; ++b) {
        const BandSetting& s = bands[b];
        const bool on = (dynBands >> b) & 1u;
        io.dyn[b] = on ? -1 : 0;
        io.envelope[b] = envelopeDb[b];
        io.gain[b] = dynGainDb[b];
        io.base[b] = gainSmooth[b].current;
        io.threshold[b] = io.range[b] = io.attack[b] = io.release[b] = 0.0;
        io.c[b] = 1.0;
        io.alpha[b] = 0.0;
        io.lastTotal[b] = std::numeric_limits<double>::quiet_NaN();  // new coefficients from the first step
        for (int q = 0; q < 5; ++q)
            io.last[q][b] = 0.0;
        gainOnly[b] = false;
        if (!on)
            continue;
        // The two exponentials are computed again only when the length, the rate or a time has
        // changed.
        DynCoeffKey& k = dynKey_[b];
        if (!(k.valid && k.m == m && k.rate == sampleRate && k.attackMs == s.dynAttackMs &&
              k.releaseMs == s.dynReleaseMs)) {
            k.valid = true;
            k.m = m;
            k.rate = sampleRate;
            k.attackMs = s.dynAttackMs;
            k.releaseMs = s.dynReleaseMs;
            // The envelope factor for m samples at once: 10 ms at 48000 Hz with m = 48 gives
            // exp(-48/480), about 0.905. The floors of 0.2 and 5 ms keep the divisor above zero.
            k.aA = std::exp(-m / (std::max(s.dynAttackMs, 0.2) * 0.001 * sampleRate));
            k.aR = std::exp(-m / (std::max(s.dynReleaseMs, 5.0) * 0.001 * sampleRate));
        }
        io.threshold[b] = s.dynThresholdDb;
        io.range[b] = s.dynRangeDb;
        io.attack[b] = k.aA;
        io.release[b] = k.aR;
        const DesignKey& key = designKey_[b];
        // wet_ must be above 0 because processSubBlock then takes key.count as the section count
        // without asking whether the band is active; a silent band goes through
        // updateBandCoefficients, which does ask.
        gainOnly[b] = runType_[b] == kEqBell && nextType_[b] < 0 && wet_[b] > 0.0 && key.valid && key.ownExp &&
                      key.type == kEqBell && key.rate == sampleRate && key.freq == freqSmooth[b].current &&
                      key.q == qSmooth[b].current;
        if (gainOnly[b]) {
            io.c[b] = key.c;
            io.alpha[b] = key.alpha;
            // The gain the present coefficients were made for goes along with the coefficients
            // themselves. Bands without them keep the NaN, which equals no gain.
            io.lastTotal[b] = key.gain;
            const BiquadSection& sec = sections[0][b][0];
            io.last[0][b] = sec.b0;
            io.last[1][b] = sec.b1;
            io.last[2][b] = sec.b2;
            io.last[3][b] = sec.a1;
            io.last[4][b] = sec.a2;
        }
    }
}

// One sub-block of at most kSubBlock samples, during which coefficients stay constant. The order
// counts: glides come before the detectors, which follow frequency and Q; detectors come before
// the filters overwrite the input; and the designs come before the fades.
void EqEngine::processSubBlock(double* const* channels, int32_t channelCount, int32_t off, int32_t m)
{
    // Smoothing: bands that are off keep their values.
    for (int b = 0; b < kBands; ++b) {
        if (!bands[b].on)
            continue;
        SmoothedValue* sv[3] = {&freqSmooth[b], &gainSmooth[b], &qSmooth[b]};
        for (SmoothedValue* v : sv)
            if (v->current != v->target)
                GlideStep(*v, smoothingFactor(v->coefficient, m));
        // A band with dynamics is designed below, once its gain for this sub-block is known.
        if (!bands[b].dynOn)
            updateBandCoefficients(b);
    }

    // Dynamics, on the sub-block's input.
    double* x0 = channelCount >= 1 ? channels[0] + off : nullptr;
    double* x1 = channelCount >= 2 ? channels[1] + off : nullptr;
    uint32_t dynBands = 0;
    for (int b = 0; b < kBands; ++b)
        if (bands[b].on && bands[b].dynOn)
            dynBands |= 1u << b;
    if (dynBands != 0) {
        DynamicLanesIo io;
        if (channelCount >= 1) {
            for (int b = 0; b < kBands; ++b)
                if (dynBands & (1u << b))
                    prepareDetector(b, channelCount);
            detectorPeaks(dynBands, x0, x1, channelCount, m, io.peak[0]);
        } else {
            std::fill(io.peak[0], io.peak[0] + kBands, 0.0);
        }
        bool gainOnly[kBands];
        fillDynamicLanes(io, dynBands, m, gainOnly);
        RunDynamicLanes(io, 1);
        for (int b = 0; b < kBands; ++b) {
            if (!((dynBands >> b) & 1u))
                continue;
            envelopeDb[b] = io.envelope[b];
            dynGainDb[b] = io.gain[b];
            DesignKey& key = designKey_[b];
            // Written as a negated comparison so that a NaN total also takes the full design, as
            // does one beyond 60 dB.
            if (!gainOnly[b] || !(std::fabs(io.total[0][b]) <= 60.0)) {
                updateBandCoefficients(b);
            } else {
                if (key.gain != io.total[0][b]) {
                    BiquadCoeffs o;
                    o.b0 = io.b0[0][b];
                    o.b1 = io.b1[0][b];
                    o.b2 = io.b2[0][b];
                    o.a1 = io.a1[0][b];
                    o.a2 = io.a2[0][b];
                    static_cast<BiquadCoeffs&>(sections[0][b][0]) = o;
                    static_cast<BiquadCoeffs&>(sections[1][b][0]) = o;
                    // The key must follow the coefficients just written, or the next sub-block
                    // would compare with a gain they no longer have.
                    key.gain = io.total[0][b];
                }
                sectionCount[b] = key.count;
            }
        }
    }
    for (int b = 0; b < kBands; ++b) {
        // Dynamics were switched off, or the band was: its leftover gain goes to zero and the
        // sections are designed without it.
        if (!((dynBands >> b) & 1u) && dynGainDb[b] != 0.0) {
            dynGainDb[b] = 0.0;
            updateBandCoefficients(b);
        }
    }

    // Output gain, constant over the sub-block.
    const double outputBefore = outputSmooth.current;
    // Steps before stepFades, which needs the glide on both sides of this step to tie the fades to
    // it.
    if (outputSmooth.current != outputSmooth.target)
        GlideStep(outputSmooth, smoothingFactor(outputSmooth.coefficient, m));
    const double g = outputGain();

    stepFades(m, outputBefore);
    bool fading = false;
    // A wet level that rests between 0 and 1 counts as well, because the plain filters know a band
    // only as fully in or fully out.
    for (int b = 0; b < kBands; ++b)
        fading = fading || mixFrom_[b] != mixTo_[b] || (mixTo_[b] > 0.0 && mixTo_[b] < 1.0) || nextType_[b] >= 0;
    if (fading) {
        double* x[2] = {x0, x1};
        filterFading(x, channelCount, m, g);
        finishCrossFades();
    } else if (channelCount >= 2) {
        filterStereo(x0, x1, m, g);
    } else if (channelCount == 1) {
        filterMono(x0, m, g);
    }
}

namespace {

// Runs the sections one after another over the buffer in place. With b0 = 0.5, b2 = -0.5, the
// other coefficients 0 and cleared states, an input of 1, 0, 0 gives 0.5, 0, -0.5: the second
// delay value moves to the first and comes out two samples later.
void RunSectionsScalar(BiquadSection* secs, int32_t count, double* buf, int32_t m)
{
    for (int32_t k = 0; k < count; ++k) {
        BiquadSection& s = secs[k];
        double s1 = s.s1, s2 = s.s2;
        for (int32_t i = 0; i < m; ++i) {
            const double in = buf[i];
            const double y = s.b0 * in + s1;
            // s1 has to be formed before s2, since it takes the s2 of the previous sample.
            s1 = s.b1 * in - s.a1 * y + s2;
            s2 = s.b2 * in - s.a2 * y;
            buf[i] = y;
        }
        s.s1 = s1;
        s.s2 = s2;
    }
}

}  // namespace

// The bands run in series, each mixing its own input and output before the next one reads the
// buffer. m must not exceed kSubBlock, the size of the two local buffers.
void EqEngine::filterFading(double* const* x, int32_t channelCount, int32_t m, double g)
{
    double dry[kSubBlock], next[kSubBlock];
    for (int32_t ch = 0; ch < std::min<int32_t>(channelCount, 2); ++ch) {
        double* buf = x[ch];
        for (int b = 0; b < kBands; ++b) {
            if (sectionCount[b] <= 0 || (mixFrom_[b] == 0.0 && mixTo_[b] == 0.0))
                continue;
            const bool cross = nextType_[b] >= 0;
            const bool mix = mixFrom_[b] != 1.0 || mixTo_[b] != 1.0;
            // The sections overwrite buf, so the band's input is saved first, for the mix and for
            // the incoming shape.
            if (mix || cross)
                std::copy(buf, buf + m, dry);
            RunSectionsScalar(sections[ch][b], sectionCount[b], buf, m);
            if (cross) {
                // The incoming shape filters the same input as the running one, not its output, so
                // the two can be blended.
                std::copy(dry, dry + m, next);
                RunSectionsScalar(incoming_[ch][b], nextCount_[b], next, m);
                const double from = xfFrom_[b], span = xfTo_[b] - xfFrom_[b];
                for (int32_t i = 0; i < m; ++i) {
                    // The weight reaches the end value on the last sample, where the next
                    // sub-block picks it up: from 0 to 0.5 over four samples gives 0.125, 0.25,
                    // 0.375 and 0.5.
                    const double w = from + span * (i + 1) / m;
                    buf[i] += w * (next[i] - buf[i]);
                }
            }
            if (mix) {
                const double from = mixFrom_[b], span = mixTo_[b] - mixFrom_[b];
                for (int32_t i = 0; i < m; ++i) {
                    const double w = from + span * (i + 1) / m;
                    // Comes after the cross-fade, so buf already holds the blend of both shapes
                    // when it is mixed with the input.
                    buf[i] = dry[i] + w * (buf[i] - dry[i]);
                }
            }
        }
        for (int32_t i = 0; i < m; ++i)
            buf[i] *= g;
    }
}

namespace {

// Runs a chain of N sections over m samples with the states in registers. Interleaving the
// sections' recurrences changes no operation and no order within a section, so no bit.
template <typename V, int N>
void RunChain(V* buf, int32_t m, const V (*coef)[5], V* s1io, V* s2io)
{
    V s1[N], s2[N];
    for (int k = 0; k < N; ++k) {
        s1[k] = s1io[k];
        s2[k] = s2io[k];
    }
    for (int32_t i = 0; i < m; ++i) {
        V x = buf[i];
        for (int k = 0; k < N; ++k) {
            const V y = coef[k][0] * x + s1[k];
            s1[k] = coef[k][1] * x - coef[k][3] * y + s2[k];
            s2[k] = coef[k][2] * x - coef[k][4] * y;
            // Each section's output is the next one's input within the same sample, so the whole
            // chain passes over the buffer once.
            x = y;
        }
        buf[i] = x;
    }
    for (int k = 0; k < N; ++k) {
        s1io[k] = s1[k];
        s2io[k] = s2[k];
    }
}

// Runs count sections as chains of at most eight (six at a time while more than eight remain);
// Chains::run<N> runs one chain of N.
template <typename Chains, typename V>
void RunSectionsWith(V* buf, int32_t m, const V (*coef)[5], V* s1, V* s2, int count)
{
    int k = 0;
    // Twenty sections run as 6, 6 and 8, nine as 6 and 3. A count of 0 falls through to the
    // default case and leaves the buffer as it is.
    for (; count - k > 8; k += 6)
        Chains::template run<6>(buf, m, coef + k, s1 + k, s2 + k);
    switch (count - k) {
    case 8:
        Chains::template run<8>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 7:
        Chains::template run<7>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 6:
        Chains::template run<6>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 5:
        Chains::template run<5>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 4:
        Chains::template run<4>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 3:
        Chains::template run<3>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 2:
        Chains::template run<2>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    case 1:
        Chains::template run<1>(buf, m, coef + k, s1 + k, s2 + k);
        break;
    default:
        break;
    }
}

// Wraps RunChain in a type, because RunSectionsWith picks the chain length at compile time through
// a member template.
template <typename V>
struct PlainChains {
    template <int N>
    static void run(V* buf, int32_t m, const V (*coef)[5], V* s1, V* s2)
    {
        RunChain<V, N>(buf, m, coef, s1, s2);
    }
};

template <typename V>
void RunSections(V* buf, int32_t m, const V (*coef)[5], V* s1, V* s2, int count)
{
    RunSectionsWith<PlainChains<V>>(buf, m, coef, s1, s2, count);
}

constexpr int kMaxSections = EqEngine::kBands * 4;

// Stereo sections two at a time in four lanes: {L, R} of section 2p and of section 2p + 1, the
// second one sample behind the first, and each pair two samples behind the one before. A step
// moves every section by one sample; the operations per section and sample are those of
// RunChain, so the bits are the same. Lanes whose section has no sample at a step (the first and
// last P * 2 - 1 steps) keep their states.
using v4d = double __attribute__((vector_size(32)));

template <int P, bool Masked>
__attribute__((target("avx"), always_inline)) inline void PairStep(v2d* buf, int32_t m, int32_t t, const v4d (*c)[5],
                                                                   v4d* s1, v4d* s2, v4d* y)
{
    // All inputs are taken from the y of the previous step before the loop below replaces it; that
    // one-step delay is what lets the four lanes compute at the same time.
    v4d x[P];
    const v2d in = t < m ? buf[t] : v2d{0.0, 0.0};
    x[0] = (v4d)_mm256_insertf128_pd(_mm256_castpd128_pd256((__m128d)in), _mm256_castpd256_pd128((__m256d)y[0]), 1);
    // 0x21 joins the upper half of the pair before with the lower half of this one: section 2p
    // reads what section 2p - 1 put out, and section 2p + 1 what section 2p did.
    for (int p = 1; p < P; ++p)
        x[p] = (v4d)_mm256_permute2f128_pd((__m256d)y[p - 1], (__m256d)y[p], 0x21);
    for (int p = 0; p < P; ++p) {
        const v4d yy = c[p][0] * x[p] + s1[p];
        const v4d n1 = c[p][1] * x[p] - c[p][3] * yy + s2[p];
        const v4d n2 = c[p][2] * x[p] - c[p][4] * yy;
        if (Masked) {
            // Section 2p runs sample t - 2p, section 2p + 1 sample t - 2p - 1.
            const int32_t lo = t - 2 * p, hi = lo - 1;
            // 0 takes the new state and -1 keeps the old: the blend picks its second operand where
            // the mask's sign bit is set. Without it, steps before the first or after the last
            // sample would change the states.
            const long long kl = lo >= 0 && lo < m ? 0 : -1, kh = hi >= 0 && hi < m ? 0 : -1;
            const __m256d keep = _mm256_castsi256_pd(_mm256_set_epi64x(kh, kh, kl, kl));
            s1[p] = (v4d)_mm256_blendv_pd((__m256d)n1, (__m256d)s1[p], keep);
            s2[p] = (v4d)_mm256_blendv_pd((__m256d)n2, (__m256d)s2[p], keep);
        } else {
            s1[p] = n1;
            s2[p] = n2;
        }
        y[p] = yy;
    }
    // The last section is 2P - 1 steps behind, so with P = 2 step 3 writes sample 0. Writing
    // trails reading, which is why the buffer can serve for both.
    const int32_t out = t - (2 * P - 1);
    if (out >= 0 && out < m)
        buf[out] = (v2d)_mm256_extractf128_pd((__m256d)y[P - 1], 1);
}

template <int P>
__attribute__((target("avx"))) void RunPairsAvx(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1io, v2d* s2io)
{
    v4d c[P][5], s1[P], s2[P], y[P];
    for (int p = 0; p < P; ++p) {
        for (int j = 0; j < 5; ++j)
            c[p][j] = v4d{coef[2 * p][j][0], coef[2 * p][j][1], coef[2 * p + 1][j][0], coef[2 * p + 1][j][1]};
        s1[p] = v4d{s1io[2 * p][0], s1io[2 * p][1], s1io[2 * p + 1][0], s1io[2 * p + 1][1]};
        s2[p] = v4d{s2io[2 * p][0], s2io[2 * p][1], s2io[2 * p + 1][0], s2io[2 * p + 1][1]};
        y[p] = v4d{0.0, 0.0, 0.0, 0.0};
    }
    // With P = 4 and m = 128, lag is 7 and steps 135: steps 0 to 6 and 128 to 134 are masked, 7 to
    // 127 are not. With m = 3 the middle loop does not run at all, and all ten steps are masked.
    const int32_t lag = 2 * P - 1;  // the last section's delay in steps
    const int32_t steps = m + lag;
    // Every lane has a sample in [lag, m).
    int32_t t = 0;
    for (; t < std::min(lag, steps); ++t)
        PairStep<P, true>(buf, m, t, c, s1, s2, y);
    for (; t < m; ++t)
        PairStep<P, false>(buf, m, t, c, s1, s2, y);
    for (; t < steps; ++t)
        PairStep<P, true>(buf, m, t, c, s1, s2, y);
    for (int p = 0; p < P; ++p) {
        s1io[2 * p] = v2d{s1[p][0], s1[p][1]};
        s1io[2 * p + 1] = v2d{s1[p][2], s1[p][3]};
        s2io[2 * p] = v2d{s2[p][0], s2[p][1]};
        s2io[2 * p + 1] = v2d{s2[p][2], s2[p][3]};
    }
}

// PairStep and RunPairsAvx with fused multiply-adds, as RunChainFma.
template <int P, bool Masked>
__attribute__((target("avx2,fma"), always_inline)) inline void PairStepFma(v2d* buf, int32_t m, int32_t t,
                                                                           const v4d (*c)[5], v4d* s1, v4d* s2, v4d* y)
{
    v4d x[P];
    const v2d in = t < m ? buf[t] : v2d{0.0, 0.0};
    x[0] = (v4d)_mm256_insertf128_pd(_mm256_castpd128_pd256((__m128d)in), _mm256_castpd256_pd128((__m256d)y[0]), 1);
    for (int p = 1; p < P; ++p)
        x[p] = (v4d)_mm256_permute2f128_pd((__m256d)y[p - 1], (__m256d)y[p], 0x21);
    for (int p = 0; p < P; ++p) {
        // Keep these operations the same as in RunChainFma, in the same order: filterStereo
        // switches between the two by run length, and an odd section goes through RunChainFma, so
        // a difference would change the rounding from one run to the next.
        const v4d yy = (v4d)_mm256_fmadd_pd((__m256d)c[p][0], (__m256d)x[p], (__m256d)s1[p]);
        const v4d n1 = (v4d)_mm256_fnmadd_pd((__m256d)c[p][3], (__m256d)yy,
                                             _mm256_fmadd_pd((__m256d)c[p][1], (__m256d)x[p], (__m256d)s2[p]));
        const v4d n2 =
            (v4d)_mm256_fnmadd_pd((__m256d)c[p][4], (__m256d)yy, _mm256_mul_pd((__m256d)c[p][2], (__m256d)x[p]));
        if (Masked) {
            // Section 2p runs sample t - 2p, section 2p + 1 sample t - 2p - 1.
            const int32_t lo = t - 2 * p, hi = lo - 1;
            const long long kl = lo >= 0 && lo < m ? 0 : -1, kh = hi >= 0 && hi < m ? 0 : -1;
            const __m256d keep = _mm256_castsi256_pd(_mm256_set_epi64x(kh, kh, kl, kl));
            s1[p] = (v4d)_mm256_blendv_pd((__m256d)n1, (__m256d)s1[p], keep);
            s2[p] = (v4d)_mm256_blendv_pd((__m256d)n2, (__m256d)s2[p], keep);
        } else {
            s1[p] = n1;
            s2[p] = n2;
        }
        y[p] = yy;
    }
    const int32_t out = t - (2 * P - 1);
    if (out >= 0 && out < m)
        buf[out] = (v2d)_mm256_extractf128_pd((__m256d)y[P - 1], 1);
}

template <int P>
__attribute__((target("avx2,fma"))) void RunPairsFma(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1io, v2d* s2io)
{
    v4d c[P][5], s1[P], s2[P], y[P];
    for (int p = 0; p < P; ++p) {
        for (int j = 0; j < 5; ++j)
            c[p][j] = v4d{coef[2 * p][j][0], coef[2 * p][j][1], coef[2 * p + 1][j][0], coef[2 * p + 1][j][1]};
        s1[p] = v4d{s1io[2 * p][0], s1io[2 * p][1], s1io[2 * p + 1][0], s1io[2 * p + 1][1]};
        s2[p] = v4d{s2io[2 * p][0], s2io[2 * p][1], s2io[2 * p + 1][0], s2io[2 * p + 1][1]};
        y[p] = v4d{0.0, 0.0, 0.0, 0.0};
    }
    // The same three phases as in RunPairsAvx: masked while the lanes fill, unmasked, then masked
    // while they empty.
    const int32_t lag = 2 * P - 1;  // the last section's delay in steps
    const int32_t steps = m + lag;
    // Every lane has a sample in [lag, m).
    int32_t t = 0;
    for (; t < std::min(lag, steps); ++t)
        PairStepFma<P, true>(buf, m, t, c, s1, s2, y);
    for (; t < m; ++t)
        PairStepFma<P, false>(buf, m, t, c, s1, s2, y);
    for (; t < steps; ++t)
        PairStepFma<P, true>(buf, m, t, c, s1, s2, y);
    for (int p = 0; p < P; ++p) {
        s1io[2 * p] = v2d{s1[p][0], s1[p][1]};
        s1io[2 * p + 1] = v2d{s1[p][2], s1[p][3]};
        s2io[2 * p] = v2d{s2[p][0], s2[p][1]};
        s2io[2 * p + 1] = v2d{s2[p][2], s2[p][3]};
    }
}

// Stereo sections up to eight a pass (Pairs::run<P> runs P pairs), an odd one left to Pairs::odd.
template <typename Pairs>
void RunStereoWith(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2, int count)
{
    // Eleven sections run as four pairs, one pair and a single one. The sections keep their order,
    // so each pass filters what the one before left in buf.
    int k = 0;
    while (count - k >= 2) {
        const int pairs = std::min(4, (count - k) / 2);
        switch (pairs) {
        case 4:
            Pairs::template run<4>(buf, m, coef + k, s1 + k, s2 + k);
            break;
        case 3:
            Pairs::template run<3>(buf, m, coef + k, s1 + k, s2 + k);
            break;
        case 2:
            Pairs::template run<2>(buf, m, coef + k, s1 + k, s2 + k);
            break;
        default:
            Pairs::template run<1>(buf, m, coef + k, s1 + k, s2 + k);
            break;
        }
        k += 2 * pairs;
    }
    if (k < count)
        Pairs::odd(buf, m, coef + k, s1 + k, s2 + k);
}

// The single section goes through RunChain, whose operations are those of the pairs, so it does
// not matter which of the two a section lands in.
struct AvxPairs {
    template <int P>
    static void run(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2)
    {
        RunPairsAvx<P>(buf, m, coef, s1, s2);
    }
    static void odd(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2)
    {
        RunChain<v2d, 1>(buf, m, coef, s1, s2);
    }
};

// RunSections<v2d> with AVX.
void RunStereoAvx(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2, int count)
{
    RunStereoWith<AvxPairs>(buf, m, coef, s1, s2, count);
}

// RunChain with fused multiply-adds: y = b0 x + s1, s1 = (b1 x + s2) - a1 y, s2 = b2 x - a2 y,
// each rounded once or twice instead of up to four times (the results differ from RunChain's in
// the last bits), with one operation between y and the next s1.
template <int N>
__attribute__((target("avx2,fma"))) void RunChainFma(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1io, v2d* s2io)
{
    __m128d c[N][5], s1[N], s2[N];
    for (int k = 0; k < N; ++k) {
        for (int j = 0; j < 5; ++j)
            c[k][j] = (__m128d)coef[k][j];
        s1[k] = (__m128d)s1io[k];
        s2[k] = (__m128d)s2io[k];
    }
    for (int32_t i = 0; i < m; ++i) {
        __m128d x = (__m128d)buf[i];
        for (int k = 0; k < N; ++k) {
            const __m128d y = _mm_fmadd_pd(c[k][0], x, s1[k]);
            s1[k] = _mm_fnmadd_pd(c[k][3], y, _mm_fmadd_pd(c[k][1], x, s2[k]));
            s2[k] = _mm_fnmadd_pd(c[k][4], y, _mm_mul_pd(c[k][2], x));
            x = y;
        }
        buf[i] = (v2d)x;
    }
    for (int k = 0; k < N; ++k) {
        s1io[k] = (v2d)s1[k];
        s2io[k] = (v2d)s2[k];
    }
}

struct FusedChains {
    template <int N>
    static void run(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2)
    {
        RunChainFma<N>(buf, m, coef, s1, s2);
    }
};

// RunSections<v2d> with RunChainFma.
void RunSectionsFma(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2, int count)
{
    RunSectionsWith<FusedChains>(buf, m, coef, s1, s2, count);
}

// Here the single section takes the fused chain, to be rounded the same way as the paired ones.
struct FmaPairs {
    template <int P>
    static void run(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2)
    {
        RunPairsFma<P>(buf, m, coef, s1, s2);
    }
    static void odd(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2)
    {
        RunChainFma<1>(buf, m, coef, s1, s2);
    }
};

// RunStereoAvx with fused multiply-adds.
void RunStereoFma(v2d* buf, int32_t m, const v2d (*coef)[5], v2d* s1, v2d* s2, int count)
{
    RunStereoWith<FmaPairs>(buf, m, coef, s1, s2, count);
}

// Both channels' section k side by side: coefficients and states in two lanes.
inline void PackStereoSection(const BiquadSection& l, const BiquadSection& r, v2d* coef, v2d& s1, v2d& s2)
{
    coef[0] = v2d{l.b0, r.b0};
    coef[1] = v2d{l.b1, r.b1};
    coef[2] = v2d{l.b2, r.b2};
    coef[3] = v2d{l.a1, r.a1};
    coef[4] = v2d{l.a2, r.a2};
    s1 = v2d{l.s1, r.s1};
    s2 = v2d{l.s2, r.s2};
}

}  // namespace

// Runs the detectors of the given bands over the input and writes one peak per band, in stereo the
// larger of the two channels. The input is only read; the detector states advance, so each stretch
// of input must come through here once and in order.
void EqEngine::detectorPeaks(uint32_t dynBands, const double* x0, const double* x1, int32_t channelCount, int32_t m,
                             double* peaks)
{
    // Mono runs the left lanes only; the right ones keep their states.
    uint32_t lanes = 0;
    // Two bits per band: band 2 sets bits 4 and 5 in stereo and bit 4 alone in mono.
    for (int b = 0; b < kBands; ++b)
        if (dynBands & (1u << b))
            lanes |= (channelCount >= 2 ? 3u : 1u) << (2 * b);
    // Gives the right lanes a buffer they can read; their bits are not set, and their peaks are
    // not used below.
    if (channelCount < 2)
        x1 = x0;
    double pk[kDetectorLanes];
    if (kHasAvx512)
        RunDetectorLanes512(x0, x1, m, detCoef_, detS1_, detS2_, lanes, pk);
    else if (kHasFma)
        RunDetectorLanesFma(x0, x1, m, detCoef_, detS1_, detS2_, lanes, pk);
    else
        RunDetectorLanes(x0, x1, m, detCoef_, detS1_, detS2_, lanes, pk);
    for (int b = 0; b < kBands; ++b)
        peaks[b] = channelCount >= 2 ? std::max(pk[2 * b], pk[2 * b + 1]) : pk[2 * b];
}

// Both channels side by side: the same operations per channel as the scalar form, fused where the
// CPU has FMA (then within the last bits of it).
void EqEngine::filterStereo(double* x0, double* x1, int32_t m, double g)
{
    // Sets the limit for the callers: m must not exceed kRun.
    v2d buf[kRun];
    for (int32_t i = 0; i < m; ++i)
        buf[i] = v2d{x0[i], x1[i]};
    v2d coef[kMaxSections][5];
    v2d s1[kMaxSections], s2[kMaxSections];
    BiquadSection* lp[kMaxSections];
    BiquadSection* rp[kMaxSections];
    int n = 0;
    for (int b = 0; b < kBands; ++b) {
        // Skipped bands are not packed, so their states stay as they are. stepFades clears them
        // before the band fades in again.
        if (sectionCount[b] <= 0 || wet_[b] == 0.0)
            continue;
        for (int32_t k = 0; k < sectionCount[b]; ++k, ++n) {
            BiquadSection& l = sections[0][b][k];
            BiquadSection& r = sections[1][b][k];
            PackStereoSection(l, r, coef[n], s1[n], s2[n]);
            lp[n] = &l;
            rp[n] = &r;
        }
    }
    // The lanes start and end one section apart: worth it over long runs only.
    if (m > kSubBlock && kHasFma)
        RunStereoFma(buf, m, coef, s1, s2, n);
    else if (m > kSubBlock && kHasAvx)
        RunStereoAvx(buf, m, coef, s1, s2, n);
    else if (kHasFma)
        RunSectionsFma(buf, m, coef, s1, s2, n);
    else
        RunSections<v2d>(buf, m, coef, s1, s2, n);
    // Only the states go back; the coefficients were not changed. The pointers noted while packing
    // lead past the skipped bands.
    for (int k = 0; k < n; ++k) {
        lp[k]->s1 = s1[k][0];
        rp[k]->s1 = s1[k][1];
        lp[k]->s2 = s2[k][0];
        rp[k]->s2 = s2[k][1];
    }
    for (int32_t i = 0; i < m; ++i) {
        x0[i] = buf[i][0] * g;
        x1[i] = buf[i][1] * g;
    }
}

// Works on the left channel's sections and leaves the right channel's states alone. It uses the
// plain scalar chain on every CPU, without fused operations.
void EqEngine::filterMono(double* x0, int32_t m, double g)
{
    double buf[kRun];
    for (int32_t i = 0; i < m; ++i)
        buf[i] = x0[i];
    double coef[kMaxSections][5];
    double s1[kMaxSections], s2[kMaxSections];
    BiquadSection* sp[kMaxSections];
    int n = 0;
    for (int b = 0; b < kBands; ++b) {
        if (sectionCount[b] <= 0 || wet_[b] == 0.0)
            continue;
        for (int32_t k = 0; k < sectionCount[b]; ++k, ++n) {
            BiquadSection& s = sections[0][b][k];
            coef[n][0] = s.b0;
            coef[n][1] = s.b1;
            coef[n][2] = s.b2;
            coef[n][3] = s.a1;
            coef[n][4] = s.a2;
            s1[n] = s.s1;
            s2[n] = s.s2;
            sp[n] = &s;
        }
    }
    RunSections<double>(buf, m, coef, s1, s2, n);
    for (int k = 0; k < n; ++k) {
        sp[k]->s1 = s1[k];
        sp[k]->s2 = s2[k];
    }
    for (int32_t i = 0; i < m; ++i)
        x0[i] = buf[i] * g;
}

// Decides whether a batch of sub-blocks can run with nothing moving but the gains of dynamic
// Bells, and does the one-time setup if so. Each check that fails sends the block through
// processSubBlock, which handles the general case and leaves the Bells' keys valid for a later
// block.
bool EqEngine::prepareDynamicRun(int32_t channelCount)
{
    if (outputSmooth.current != outputSmooth.target || anyFade())
        return false;
    bool any = false;
    for (int b = 0; b < kBands; ++b) {
        const BandSetting& s = bands[b];
        if (runType_[b] != s.type || (!(s.on && s.dynOn) && dynGainDb[b] != 0.0))
            return false;
        if (!s.on)
            continue;
        if (freqSmooth[b].current != freqSmooth[b].target || gainSmooth[b].current != gainSmooth[b].target ||
            qSmooth[b].current != qSmooth[b].target)
            return false;
        if (!s.dynOn)
            continue;
        // Gains well inside the gain-only update's range all through the run (|total| <= 60).
        const DesignKey& key = designKey_[b];
        // The limits add up to the 60 dB of the gain-only update: a base of at most 30 dB either
        // way and a dynamic gain from -30 to 0 give a total between -60 and 30 dB.
        if (!(s.type == kEqBell && wet_[b] == 1.0 && nextType_[b] < 0 && key.valid && key.ownExp &&
              key.type == kEqBell && key.rate == sampleRate && key.freq == freqSmooth[b].current &&
              key.q == qSmooth[b].current && std::fabs(gainSmooth[b].current) <= 30.0 && s.dynRangeDb >= 0.0 &&
              s.dynRangeDb <= 30.0 && dynGainDb[b] >= -30.0 && dynGainDb[b] <= 0.0))
            return false;
        any = true;
    }
    // Without a dynamic band the batch has nothing to compute.
    if (!any)
        return false;
    // What every sub-block would do first; with nothing moving, it changes nothing after once.
    for (int b = 0; b < kBands; ++b) {
        if (!bands[b].on)
            continue;
        if (bands[b].dynOn)
            prepareDetector(b, channelCount);
        else
            updateBandCoefficients(b);
    }
    // With no fade pending this sets the mix values and section counts for the batch, and silent
    // bands take up their present shape.
    stepFades(kSubBlock, outputSmooth.current);
    return true;
}

// Handles several sub-blocks in three passes: all detector peaks, then all gains and coefficients,
// then the filtering. prepareDynamicRun must have returned true for this block, and steps is at
// most DynamicLanesIo::kMaxSteps.
void EqEngine::processDynamicRun(double* const* channels, int32_t channelCount, int32_t off, int32_t steps)
{
    uint32_t dynBands = 0;
    for (int b = 0; b < kBands; ++b)
        if (bands[b].on && bands[b].dynOn)
            dynBands |= 1u << b;
    double* x0 = channels[0] + off;
    double* x1 = channelCount >= 2 ? channels[1] + off : nullptr;
    DynamicLanesIo io;
    // The detectors read each sub-block's input, which no band has touched yet.
    for (int32_t k = 0; k < steps; ++k)
        detectorPeaks(dynBands, x0 + k * kSubBlock, x1 ? x1 + k * kSubBlock : nullptr, channelCount, kSubBlock,
                      io.peak[k]);
    bool gainOnly[kBands];
    // The sub-block length enters the attack and release factors, so the envelopes advance as they
    // would one sub-block at a time.
    fillDynamicLanes(io, dynBands, kSubBlock, gainOnly);
    RunDynamicLanes(io, steps);
    for (int b = 0; b < kBands; ++b) {
        if ((dynBands >> b) & 1u) {
            envelopeDb[b] = io.envelope[b];
            dynGainDb[b] = io.gain[b];
        }
    }

    // The sections of both channels side by side, as filterStereo packs them; a dynamic Bell's
    // coefficients are those the lanes give for each sub-block.
    const int lanes = channelCount >= 2 ? 2 : 1;
    v2d coef[kMaxSections][5];
    v2d s1[kMaxSections], s2[kMaxSections];
    // Each band's place in the packed chain, or -1. One index is enough, since the dynamic bands
    // here are Bells with a single section.
    int dynSection[kBands];
    int n = 0;
    for (int b = 0; b < kBands; ++b) {
        dynSection[b] = -1;
        if (sectionCount[b] <= 0 || wet_[b] == 0.0)
            continue;
        if ((dynBands >> b) & 1u)
            dynSection[b] = n;
        for (int32_t k = 0; k < sectionCount[b]; ++k, ++n) {
            // In mono, lanes - 1 is 0, so the left section fills both lanes and the right
            // channel's sections are not read.
            PackStereoSection(sections[0][b][k], sections[lanes - 1][b][k], coef[n], s1[n], s2[n]);
        }
    }
    const double* rows[5] = {io.b0[0], io.b1[0], io.b2[0], io.a1[0], io.a2[0]};
    auto setDynamic = [&](int32_t k) {
        for (int b = 0; b < kBands; ++b) {
            const int j = dynSection[b];
            if (j < 0)
                continue;
            for (int q = 0; q < 5; ++q) {
                // The rows start at step 0 and each later step lies kBands further on, so band 3
                // at step 2 is entry 2 * kBands + 3. Both channels get the same value.
                const double v = rows[q][k * kBands + b];
                coef[j][q] = v2d{v, v};
            }
        }
    };
    const double g = outputGain();
    // Each stereo section takes two lanes, so at most kSkewLanes / 2 sections fit; longer chains
    // take the other branch.
    if (lanes == 2 && kHasAvx512 && n <= kSkewLanes / 2) {
        // All sub-blocks in one skewed pass, the dynamic Bells' coefficients read from the lanes.
        setDynamic(0);
        double start[5 * kSkewLanes], t1[kSkewLanes], t2[kSkewLanes];
        for (int j = 0; j < n; ++j) {
            for (int q = 0; q < 5; ++q) {
                // One row per coefficient, kSkewLanes wide, with the channels side by side:
                // section 3 sits in lanes 6 and 7. The states below use the same places.
                start[q * kSkewLanes + 2 * j] = coef[j][q][0];
                start[q * kSkewLanes + 2 * j + 1] = coef[j][q][1];
            }
            t1[2 * j] = s1[j][0];
            t1[2 * j + 1] = s1[j][1];
            t2[2 * j] = s2[j][0];
            t2[2 * j + 1] = s2[j][1];
        }
        SkewMoving moving;
        for (int q = 0; q < 5; ++q)
            moving.rows[q] = rows[q];
        moving.stride = kBands;
        for (int b = 0; b < kBands; ++b) {
            if (dynSection[b] >= 0) {
                // Marks the packed section as moving and notes which band's column in the rows
                // feeds it.
                moving.sections |= 1u << dynSection[b];
                moving.band[dynSection[b]] = b;
            }
        }
        const SkewChannels xs = {x0, x1, g};
        RunSkewedSections512(xs, steps * kSubBlock, start, t1, t2, n, moving);
        for (int j = 0; j < n; ++j) {
            s1[j] = v2d{t1[2 * j], t1[2 * j + 1]};
            s2[j] = v2d{t2[2 * j], t2[2 * j + 1]};
        }
    } else {
        for (int32_t k = 0; k < steps; ++k) {
            // The coefficients change at each sub-block while s1 and s2 carry over, so the filters
            // run on across the boundary.
            setDynamic(k);
            double* y0 = x0 + k * kSubBlock;
            if (lanes == 2) {
                double* y1 = x1 + k * kSubBlock;
                v2d buf[kSubBlock];
                for (int32_t i = 0; i < kSubBlock; ++i)
                    buf[i] = v2d{y0[i], y1[i]};
                if (kHasFma)
                    RunSectionsFma(buf, kSubBlock, coef, s1, s2, n);
                else
                    RunSections<v2d>(buf, kSubBlock, coef, s1, s2, n);
                for (int32_t i = 0; i < kSubBlock; ++i) {
                    y0[i] = buf[i][0] * g;
                    y1[i] = buf[i][1] * g;
                }
            } else {
                // One channel: the left lanes, in filterMono's scalar form.
                double c1[kMaxSections][5], m1[kMaxSections], m2[kMaxSections], buf[kSubBlock];
                for (int j = 0; j < n; ++j) {
                    for (int q = 0; q < 5; ++q)
                        c1[j][q] = coef[j][q][0];
                    m1[j] = s1[j][0];
                    m2[j] = s2[j][0];
                }
                for (int32_t i = 0; i < kSubBlock; ++i)
                    buf[i] = y0[i];
                RunSections<double>(buf, kSubBlock, c1, m1, m2, n);
                for (int j = 0; j < n; ++j) {
                    // Only the left lane is written back; the right one is never stored into a
                    // section in mono.
                    s1[j][0] = m1[j];
                    s2[j][0] = m2[j];
                }
                for (int32_t i = 0; i < kSubBlock; ++i)
                    y0[i] = buf[i] * g;
            }
        }
    }

    // Back into the sections: states, and each dynamic Bell's last coefficients.
    n = 0;
    // Must skip the same bands as the packing loop above, because n counts along with it;
    // otherwise states would land in the wrong sections.
    for (int b = 0; b < kBands; ++b) {
        if (sectionCount[b] <= 0 || wet_[b] == 0.0)
            continue;
        const double total = io.total[steps - 1][b];
        // When the last gain equals the key's, the sections already hold these coefficients.
        // Otherwise coefficients and key change together, so the next block can use the gain-only
        // update again.
        if (dynSection[b] >= 0 && total != designKey_[b].gain) {
            BiquadCoeffs o;
            o.b0 = io.b0[steps - 1][b];
            o.b1 = io.b1[steps - 1][b];
            o.b2 = io.b2[steps - 1][b];
            o.a1 = io.a1[steps - 1][b];
            o.a2 = io.a2[steps - 1][b];
            static_cast<BiquadCoeffs&>(sections[0][b][0]) = o;
            static_cast<BiquadCoeffs&>(sections[1][b][0]) = o;
            designKey_[b].gain = total;
        }
        for (int32_t k = 0; k < sectionCount[b]; ++k, ++n) {
            for (int ch = 0; ch < lanes; ++ch) {
                sections[ch][b][k].s1 = s1[n][ch];
                sections[ch][b][k].s2 = s2[n][ch];
            }
        }
    }
}

}  // namespace qelmar::eq
