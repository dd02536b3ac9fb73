/*
 * Checks the equalizer engine in three ways: against a slow reference that redesigns its filters
 * in every sub-block, against a second engine fed the same audio in smaller pieces, and against
 * values worked out from formulas. Most tests clear the bands, set the ones they need, call
 * prepare and then run seeded noise through processBlock in place. What is set before prepare is
 * the starting point, and what is set after it starts a glide or a fade. Comparisons are bit for
 * bit where both sides do the same operations, and use a tolerance where the arithmetic differs.
 */
#include "eq/eq_engine.h"
#include "eq/eq_fast_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace qelmar::eq {
namespace {

constexpr double kFs = 48000.0;
constexpr double kPi = 3.14159265358979323846;

// Straightforward form of the engine: redesigns everything every sub-block, sample by sample.
struct ReferenceEngine {
    // process() writes its smoothers, envelopes, dynamic gains and sections directly, so a test
    // can compare them field by field with those of the engine under test.
    EqEngine e;  // settings and state; its processBlock is not used

    // Writes coefficients and leaves s1 and s2 alone, so a detector keeps ringing on while its
    // corner glides. With b1 = 0 and b2 = -b0 the response is zero at DC and at half the rate, and
    // 1 at f. For f = 3000, q = 1 at 48 kHz: w0 = pi / 8, alpha = 0.1913, b0 = 0.1606.
    void bandPass(BiquadSection& s, double f, double q)
    {
        const double w0 = 2.0 * kPi * f / e.sampleRate;
        const double alpha = std::sin(w0) / (2.0 * q);
        s.b0 = alpha / (1 + alpha);
        s.b1 = 0;
        s.b2 = -alpha / (1 + alpha);
        s.a1 = -2 * std::cos(w0) / (1 + alpha);
        s.a2 = (1 - alpha) / (1 + alpha);
    }
    // Fades: dry to filtered while a band starts or stops, old shape to new on a change of shape.
    int runType[8] = {};
    // Share of the filtered signal, 0 dry to 1 filtered. Exact 0 and 1 matter: process() compares
    // with them to skip a band or its mix.
    double wet[8] = {};
    // Shape being faded in, -1 when there is none. nextCount, xf and incoming have a meaning only
    // while this is 0 or more.
    int nextType[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int nextCount[8] = {};
    double xf[8] = {};
    // The incoming shape has filter states of its own, so the old shape can run on undisturbed
    // until the fade ends.
    BiquadSection incoming[2][8][4];
    // While the output gain glides, a fade goes the glide's share of the way, weighted by the
    // gain still to go, and at most as fast as the fixed fade: from where it stood when the
    // output target or its own goal last changed.
    struct Link {
        bool on = false;
        // xfGoal -1 stands for no shape fade, 0 for back to the running shape and 1 for on to the
        // incoming one. share is the part of the way already gone from wetFrom and xfFrom to their
        // goals.
        double fromDb = 0, toDb = 0, wetFrom = 0, wetGoal = 0, xfFrom = 0, xfGoal = -1, share = 0;
    } link[8];

    // After prepare: every band runs its shape, fully wet when active.
    void start()
    {
        // Has to run after prepare and before the first process(). Without it every band would
        // start at wet 0 as a Bell, and the active ones would fade in while the engine under test
        // starts fully wet.
        for (int b = 0; b < 8; ++b) {
            runType[b] = e.bands[b].type;
            wet[b] = e.isActive(b) ? 1.0 : 0.0;
            nextType[b] = -1;
            xf[b] = 0.0;
            link[b].on = false;
        }
    }
    // Designs band i from where its smoothers stand now, not from their targets, so every step
    // that moves a smoother or the dynamic gain must be followed by a call.
    void design(int i)
    {
        BiquadCoeffs c[4];
        const double g = e.gainSmooth[i].current + (e.bands[i].dynOn ? e.dynGainDb[i] : 0.0);
        const int n = DesignEqFilter(runType[i], e.sampleRate, e.freqSmooth[i].current, g, e.qSmooth[i].current, c);
        // The cast assigns the coefficient part of a section alone. Its states s1 and s2 survive,
        // which keeps the sound continuous when this runs in every sub-block.
        for (int k = 0; k < n; ++k)
            for (int ch = 0; ch < 2; ++ch)
                static_cast<BiquadCoeffs&>(e.sections[ch][i][k]) = c[k];
        // A band that is no longer active keeps its sections while some of it is still heard, or
        // its fade-out would have nothing to run.
        e.sectionCount[i] = e.isActive(i) || wet[i] > 0 ? n : 0;
        if (nextType[i] >= 0) {
            nextCount[i] =
                DesignEqFilter(nextType[i], e.sampleRate, e.freqSmooth[i].current, g, e.qSmooth[i].current, c);
            for (int k = 0; k < nextCount[i]; ++k)
                for (int ch = 0; ch < 2; ++ch)
                    static_cast<BiquadCoeffs&>(incoming[ch][i][k]) = c[k];
        }
    }
    // Moves by at most step and stops at the target: from 0.9 towards 1 with step 0.3 gives
    // exactly 1, not 1.2.
    static double toward(double from, double target, double step)
    {
        return target > from ? std::min(target, from + step) : std::max(target, from - step);
    }
    static double run(BiquadSection& s, double x)
    {
        const double y = s.b0 * x + s.s1;
        // s1 takes the s2 of the sample before, so it must be computed before s2 is overwritten.
        s.s1 = s.b1 * x - s.a1 * y + s.s2;
        s.s2 = s.b2 * x - s.a2 * y;
        return y;
    }
    // A step that rounding keeps from moving lands on the target.
    static void glide(SmoothedValue& v, int m)
    {
        // Equals m one-pole steps at once. With the 15 ms coefficient exp(-1/720) at 48 kHz, 16
        // samples keep 0.978 of the distance, so a gain going from 0 to 12 dB reaches 0.264 dB.
        const double next = v.target + (v.current - v.target) * std::pow(v.coefficient, m);
        // Close to the target the step can round to nothing. Without the jump the value would
        // stall a few bits short and the tests for exact arrival could not hold.
        v.current = next == v.current ? v.target : next;
    }
    // Works in place on nch channels. The order within a sub-block matters: glides, dynamics,
    // output gain, fades, audio, and last the clean-up of finished fades.
    void process(double* const* ch, int nch, int n)
    {
        for (int off = 0; off < n; off += 16) {
            // 37 samples run as 16, 16 and 5. Glides, envelopes and fades all take m into account,
            // so a short tail moves them by less.
            const int m = std::min(16, n - off);
            for (int b = 0; b < 8; ++b) {
                // The settings of a band that is switched off stand still, so it fades out with
                // the shape and corner it last had.
                if (!e.bands[b].on)
                    continue;
                for (SmoothedValue* v : {&e.freqSmooth[b], &e.gainSmooth[b], &e.qSmooth[b]})
                    glide(*v, m);
                design(b);
            }
            // The audio is filtered further down, so all detectors hear this sub-block as it came
            // in, before any band has changed it.
            for (int b = 0; b < 8; ++b) {
                const BandSetting& s = e.bands[b];
                if (s.on && s.dynOn) {
                    // The corner is held between 10 Hz and 0.49 of the rate (23,520 Hz at 48 kHz),
                    // and Q ends up between 0.5 and 24.
                    const double f = std::min(0.49 * e.sampleRate, std::max(10.0, e.freqSmooth[b].current));
                    const double q = std::min(24.0, std::max(0.05, std::max(e.qSmooth[b].current, 0.5)));
                    // One peak is shared by the channels: the louder one drives the band, and both
                    // get the same gain.
                    double peak = 0;
                    for (int c = 0; c < nch; ++c) {
                        bandPass(e.detector[c][b], f, q);
                        for (int i = 0; i < m; ++i)
                            peak = std::max(peak, std::fabs(run(e.detector[c][b], ch[c][off + i])));
                    }
                    // The floor of 1e-7 stops silence at -140 dB, where the logarithm of 0 would
                    // be minus infinity.
                    const double level = 20 * std::log10(std::max(1e-7, peak));
                    // Share of the distance that remains after m samples. An attack of 2 ms at 48
                    // kHz is 96 samples, so 16 samples keep exp(-1/6) = 0.846. The floors of 0.2
                    // ms and 5 ms also keep a time of 0 from dividing by zero.
                    const double aA = std::exp(-m / (std::max(s.dynAttackMs, 0.2) * 0.001 * e.sampleRate));
                    const double aR = std::exp(-m / (std::max(s.dynReleaseMs, 5.0) * 0.001 * e.sampleRate));
                    // A rising level moves with the attack and a falling one with the release.
                    e.envelopeDb[b] = level + (e.envelopeDb[b] - level) * (e.envelopeDb[b] < level ? aA : aR);
                    const double over = e.envelopeDb[b] - s.dynThresholdDb;
                    // The reduction grows in a straight line over the first 6 dB above the
                    // threshold and then stays at the range. With a range of 9 dB, 2 dB over gives
                    // -3 dB, and 6 dB or more gives -9 dB.
                    const double t = over > 0 ? -std::min(over * s.dynRangeDb / 6, s.dynRangeDb) : 0.0;
                    // A second smoothing, on the gain itself. Here the attack applies when the
                    // gain goes down, that is when the reduction grows.
                    e.dynGainDb[b] = t + (e.dynGainDb[b] - t) * (t < e.dynGainDb[b] ? aA : aR);
                    // Designs the band a second time in this sub-block, because the first design
                    // still held the dynamic gain of the one before.
                    design(b);
                } else if (e.dynGainDb[b] != 0) {
                    // With the dynamics or the band switched off, the leftover gain goes at once
                    // and not through the release. The redesign takes it out of the coefficients,
                    // and the branch is then skipped while the gain stays 0.
                    e.dynGainDb[b] = 0;
                    design(b);
                }
            }
            SmoothedValue& o = e.outputSmooth;
            // A fade tied to the output glide starts from the level before this sub-block's step,
            // so that step already counts as progress.
            const double before = o.current;
            glide(o, m);
            double g = std::pow(10.0, o.current / 20);
            if (e.phaseInvert)
                g = -g;
            // Share of the fixed fade that m samples cover, and the fastest any fade may move.
            const double step = m / (EqEngine::kFadeSeconds * e.sampleRate);
            double wFrom[8], wTo[8], xFrom[8], xTo[8];
            for (int b = 0; b < 8; ++b) {
                const double target = e.isActive(b) ? 1.0 : 0.0;
                // A band that is not heard can take a new shape directly, so a pending shape fade
                // is dropped here instead of played.
                if (wet[b] == 0) {
                    nextType[b] = -1;
                    xf[b] = 0;
                    runType[b] = e.bands[b].type;
                    // Clears what the filters remember from when the band was last heard, so that
                    // it starts from silence.
                    if (target > 0) {
                        for (int c = 0; c < 2; ++c)
                            for (BiquadSection& sec : e.sections[c][b])
                                sec.s1 = sec.s2 = 0;
                        design(b);
                    }
                } else if (nextType[b] < 0 && e.bands[b].type != runType[b]) {
                    // The band is audible, so its new shape starts beside the old one with clear
                    // states and is faded in.
                    nextType[b] = e.bands[b].type;
                    xf[b] = 0;
                    for (int c = 0; c < 2; ++c)
                        for (BiquadSection& sec : incoming[c][b])
                            sec.s1 = sec.s2 = 0;
                    design(b);
                }
                // A third shape chosen in the middle of a fade still gives 1: the fade under way
                // finishes first, and the next sub-block starts one to the newest shape. Going
                // back to the running shape gives 0 and turns the fade round.
                const double xt = nextType[b] < 0 ? -1.0 : e.bands[b].type == runType[b] ? 0.0 : 1.0;
                wFrom[b] = wet[b];
                xFrom[b] = xTo[b] = 0;
                if (nextType[b] >= 0)
                    xFrom[b] = xf[b];
                Link& k = link[b];
                // Ties the fade to the output glide while the output is more than kLinkDb from its
                // target and this band has something to move.
                if (std::fabs(o.current - o.target) > EqEngine::kLinkDb && (wet[b] != target || xt >= 0)) {
                    // Any new goal starts the link again from where wet and xf stand now, so a
                    // change halfway causes no jump.
                    if (!k.on || k.toDb != o.target || k.wetGoal != target || k.xfGoal != xt)
                        k = Link{true, before, o.target, wet[b], target, xf[b], xt, 0};
                    // p is the part of the glide already done, in dB. Going from -12 to 0 dB, at
                    // -9 dB p is 0.25 and the ratio 2.82, which asks for a share of 0.70. Going
                    // from 0 to -12 dB, at -3 dB the ratio is 0.355 and the share 0.089. So a fade
                    // runs ahead of a rising output and behind a falling one.
                    const double p = std::min(1.0, std::max(0.0, (k.fromDb - o.current) / (k.fromDb - k.toDb)));
                    const double ratio = std::pow(10.0, (o.target - o.current) / 20);
                    // The share cannot fall, and it grows by at most step. With share 0.2, step
                    // 0.1 and a wish for 0.70 it becomes 0.3.
                    k.share = std::min(std::min(1.0, k.share + step), std::max(k.share, p * ratio));
                    // At a full share the goal itself is assigned, since the interpolation could
                    // miss 0 or 1 by a rounding error and the exact comparisons would fail.
                    wet[b] = k.share < 1 ? k.wetFrom + (target - k.wetFrom) * k.share : target;
                    if (nextType[b] >= 0)
                        xf[b] = k.share < 1 ? k.xfFrom + (xt - k.xfFrom) * k.share : xt;
                } else {
                    // Without a link the fade goes on from its present place at the fixed speed.
                    k.on = false;
                    wet[b] = toward(wet[b], target, step);
                    if (nextType[b] >= 0)
                        xf[b] = toward(xf[b], xt, step);
                }
                wTo[b] = wet[b];
                if (nextType[b] >= 0)
                    xTo[b] = xf[b];
            }
            for (int c = 0; c < nch; ++c)
                for (int i = 0; i < m; ++i) {
                    double x = ch[c][off + i];
                    for (int b = 0; b < 8; ++b) {
                        if (e.sectionCount[b] <= 0 || (wFrom[b] == 0 && wTo[b] == 0))
                            continue;
                        // The dry signal is this band's own input, the output of the band before
                        // it, so each band is mixed by itself within the chain.
                        const double dry = x;
                        for (int k = 0; k < e.sectionCount[b]; ++k)
                            x = run(e.sections[c][b][k], x);
                        if (nextType[b] >= 0) {
                            // The incoming shape is fed the same input as the running one. They
                            // work side by side, not one after the other.
                            double y = dry;
                            for (int k = 0; k < nextCount[b]; ++k)
                                y = run(incoming[c][b][k], y);
                            // i + 1 makes the last sample of the sub-block land on xTo, where the
                            // next one begins. From 0.2 to 0.6 over 16 samples, the eighth gets
                            // 0.4.
                            x += (xFrom[b] + (xTo[b] - xFrom[b]) * (i + 1) / m) * (y - x);
                        }
                        // Skipped for a fully wet band, because dry + (x - dry) can differ from x
                        // in its last bits.
                        if (wFrom[b] != 1 || wTo[b] != 1)
                            x = dry + (wFrom[b] + (wTo[b] - wFrom[b]) * (i + 1) / m) * (x - dry);
                    }
                    ch[c][off + i] = x * g;
                }
            for (int b = 0; b < 8; ++b) {
                // Bands that are switched off are not redesigned each time, so this is where their
                // section count falls to 0 after the fade-out.
                if (wFrom[b] == 0 && wTo[b] == 0)
                    e.sectionCount[b] = 0;
                if (nextType[b] >= 0 && xf[b] >= 1) {
                    // Copies the states along with the coefficients, so the new shape plays on
                    // without a click when it becomes the running one.
                    for (int c = 0; c < 2; ++c)
                        for (int k = 0; k < 4; ++k)
                            e.sections[c][b][k] = incoming[c][b][k];
                    // Has to come before design(b), which designs the shape in runType and sets
                    // the section count for it.
                    runType[b] = nextType[b];
                    nextType[b] = -1;
                    xf[b] = 0;
                    design(b);
                } else if (nextType[b] >= 0 && xf[b] <= 0 && e.bands[b].type == runType[b]) {
                    // The fade went all the way back to the old shape, so the incoming one is
                    // dropped and the running sections stay as they are.
                    nextType[b] = -1;
                }
            }
        }
    }
};

// Replaces whatever bands a new engine comes with by default settings. Smoother targets and the
// set of active bands are not touched here; SetBand or prepare has to follow.
void AllOff(EqEngine& e)
{
    for (BandSetting& b : e.bands)
        b = BandSetting();
}

// Moves the targets and not the current values. Before prepare this sets the starting point, after
// it a glide begins. Code that writes solo, mute or on into a band directly must call
// updateActiveBands itself.
void SetBand(EqEngine& e, int b, const BandSetting& s)
{
    e.bands[b] = s;
    e.freqSmooth[b].target = s.freqHz;
    e.gainSmooth[b].target = s.gainDb;
    e.qSmooth[b].target = s.q;
    e.updateActiveBands();
}

BandSetting Band(int type, double f, double g, double q)
{
    BandSetting s;
    s.on = true;
    s.type = type;
    s.freqHz = f;
    s.gainDb = g;
    s.q = q;
    return s;
}

// The same seed gives the same samples, so a test can call it again to get its untouched input
// back.
std::vector<double> Noise(int n, unsigned seed, double amp = 0.5)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> d(-amp, amp);
    std::vector<double> v(n);
    for (double& x : v)
        x = d(rng);
    return v;
}

// Levels in dB come from our own log10: within a few ulp of the C library's over the detector's range.
TEST(EqLog10, WithinAFewUlpOfTheCLibrary)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> exponent(-7.0, 3.0);
    // The values around the square root of 2 sit on both sides of the branch that halves the
    // mantissa: 1.4142135623730951 is left alone, the next double above it is halved. For 1.0 the
    // result must come out as 0.
    std::vector<double> xs = {1e-7, 0.5, 1.0, 2.0, 1.4142135623730951, 1.4142135623730954, 0.70710678118654746, 10.0};
    for (int i = 0; i < 20000; ++i)
        xs.push_back(std::pow(10.0, exponent(rng)));
    using v2d = double __attribute__((vector_size(16)));
    using v2i = long long __attribute__((vector_size(16)));
    for (size_t i = 0; i + 1 < xs.size(); i += 2) {
        for (double x : {xs[i], xs[i + 1]}) {
            const double want = std::log10(x);
            // Four times the distance to the next double is four ulp of the expected value. The
            // extra 1e-16 leaves some room where that value is 0.
            ASSERT_NEAR(Log10Positive(x), want,
                        4 * std::nextafter(std::fabs(want), 1e300) - 4 * std::fabs(want) + 1e-16)
                << x;
        }
        // The lane form gives the scalar bits.
        v2d v = {xs[i], xs[i + 1]};
        Log10PositiveLanes<v2d, v2i>(v);
        ASSERT_EQ(v[0], Log10Positive(xs[i])) << xs[i];
        ASSERT_EQ(v[1], Log10Positive(xs[i + 1])) << xs[i + 1];
    }
}

// A dynamic Bell's gain through our own 10^x: within a few ulp of pow over the gains a band reaches;
// the lane form gives the scalar bits.
TEST(EqExp10, WithinAFewUlpOfPow)
{
    // The exponent is the gain in dB divided by 40, so -0.6 is -24 dB and 1.5 is 60 dB. Values as
    // far out as 8 get the wider tolerance below.
    std::vector<double> xs = {0.0, 1.0, -1.0, 0.15, -0.6, 1.5, -1.5, 1e-17, -8.0, 8.0};
    for (int i = 0; i <= 20000; ++i)
        xs.push_back(-1.5 + 3.0 * i / 20000);
    for (double x : xs) {
        const double want = std::pow(10.0, x);
        const double tol = std::fabs(x) <= 1.5 ? 1e-15 : 1e-14;
        // Dividing by the expected value makes the tolerance relative, which suits results spread
        // over many powers of ten.
        ASSERT_NEAR(Exp10Small(x) / want, 1.0, tol) << x;
    }
    // The lane form gives the scalar bits.
    using v4d = double __attribute__((vector_size(32)));
    using v4u = unsigned long long __attribute__((vector_size(32)));
    for (size_t i = 0; i + 3 < xs.size(); i += 4) {
        v4d v = {xs[i], xs[i + 1], xs[i + 2], xs[i + 3]};
        Exp10SmallLanes<v4d, v4u>(v);
        for (int l = 0; l < 4; ++l)
            ASSERT_EQ(v[l], Exp10Small(xs[i + l])) << xs[i + l];
    }
    BiquadCoeffs d[4];
    DesignEqFilter(kEqBell, kFs, 440.0, -13.7, 2.1, d);
    const BiquadCoeffs b = DesignEqBellCached(kFs, 440.0, Exp10Small(-13.7 / 40.0), 2.1, nullptr);
    for (auto [x, y] : {std::pair{b.b0, d[0].b0}, {b.b1, d[0].b1}, {b.b2, d[0].b2}, {b.a1, d[0].a1}, {b.a2, d[0].a2}})
        EXPECT_NEAR(x, y, 1e-15);
}

// A dynamic Bell whose corner and Q stay put is redesigned from its gain alone: the same bits as
// the full cached design for the same gain, Q clamps included, sub-block after sub-block.
TEST(EqEngine, DynamicBellGainOnlyUpdateMatchesFullDesign)
{
    const double qs[] = {0.01, 0.7, 3.3, 40.0};
    EqEngine e;
    AllOff(e);
    for (int b = 0; b < 4; ++b) {
        BandSetting s = Band(kEqBell, 150.0 * (b + 1), 6.0, qs[b]);
        s.dynOn = true;
        // Far below the level of the noise, so the dynamics of all four bands are sure to act.
        s.dynThresholdDb = -50;
        s.dynRangeDb = 12;
        s.dynAttackMs = 1;
        s.dynReleaseMs = 30;
        SetBand(e, b, s);
    }
    e.prepare(kFs);
    std::vector<double> a = Noise(4096, 3), b = Noise(4096, 4);
    for (int off = 0; off < 4096; off += 512) {
        double* ch[2] = {a.data() + off, b.data() + off};
        e.processBlock(ch, 2, 512);
        for (int band = 0; band < 4; ++band) {
            // With a dynamic gain of 0 the comparison below would say nothing about the update
            // from the gain alone.
            ASSERT_NE(e.dynGainDb[band], 0.0);
            const double g = e.gainSmooth[band].current + e.dynGainDb[band];
            // Uses Exp10Small and not pow, because the two may differ by a few ulp and the
            // coefficients are compared bit for bit.
            const BiquadCoeffs want = DesignEqBellCached(kFs, e.freqSmooth[band].current, Exp10Small(g / 40.0),
                                                         e.qSmooth[band].current, nullptr);
            for (int c = 0; c < 2; ++c) {
                const BiquadSection& got = e.sections[c][band][0];
                ASSERT_EQ(got.b0, want.b0) << band;
                ASSERT_EQ(got.b1, want.b1) << band;
                ASSERT_EQ(got.b2, want.b2) << band;
                ASSERT_EQ(got.a1, want.a1) << band;
                ASSERT_EQ(got.a2, want.a2) << band;
            }
        }
    }
}

TEST(EqEngine, AllBandsOffIsIdentity)
{
    EqEngine e;
    AllOff(e);
    e.prepare(kFs);
    std::vector<double> a = Noise(1000, 1), b = Noise(1000, 2);
    const std::vector<double> a0 = a, b0 = b;
    double* ch[2] = {a.data(), b.data()};
    e.processBlock(ch, 2, 1000);
    // Exact equality: with no band on, not even a rounding error may reach the audio.
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
}

// Largest |a - b| over two buffers.
double MaxDiff(const std::vector<double>& a, const std::vector<double>& b)
{
    // Walks the length of a, so b must be at least as long.
    double d = 0;
    for (size_t i = 0; i < a.size(); ++i)
        d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// The cached, paired-channel engine follows the reference through glides, dynamics, shape
// changes, mono and stereo. Its levels come from its own log10 and a moving Bell's gain from its
// own 10^x (each a few ulp from the C library's), its stereo detectors fused where the CPU has
// FMA: dynamic gains stay within 1e-9 dB and the output within 1e-12 of the
// reference's, and once settled the coefficients are the reference's bits again.
TEST(EqEngine, MatchesReference)
{
    struct {
        int nch;
        bool dynamics;
        int settle;
    } configs[] = {{1, true, 0}, {2, true, 0}, {2, false, 60000}, {1, false, 60000}};
    for (const auto& cfg : configs) {
        const int nch = cfg.nch;
        EqEngine fast;
        ReferenceEngine ref;
        for (EqEngine* e : {&fast, &ref.e}) {
            AllOff(*e);
            for (int b = 0; b < 8; ++b) {
                // Covers shape codes 0 to 6 and the flat tilt, with corners from 80 to 5120 Hz,
                // gains from -9 to 12 dB and Q from 0.5 to 3.3.
                BandSetting s = Band(b == 7 ? kEqFlatTilt : b, 80.0 * (b + 1) * (b + 1), 3.0 * b - 9, 0.5 + 0.4 * b);
                s.dynOn = cfg.dynamics && b % 2 == 0;
                s.dynThresholdDb = -40;
                s.dynRangeDb = 9;
                s.dynAttackMs = 2;
                s.dynReleaseMs = 60;
                SetBand(*e, b, s);
            }
            e->outputDb = -3;
            e->outputSmooth.target = -3;
            e->prepare(kFs);
        }
        ref.start();
        std::vector<double> a = Noise(4000, 7), b = Noise(4000, 8);
        std::vector<double> ra = a, rb = b;
        for (int round = 0; round < 3; ++round) {
            double* fc[2] = {a.data(), b.data()};
            double* rc[2] = {ra.data(), rb.data()};
            // 1337 is 83 sub-blocks of 16 and a tail of 9, so each round also checks a short last
            // step.
            fast.processBlock(fc, nch, 1337);
            ref.process(rc, nch, 1337);
            ASSERT_LE(MaxDiff(a, ra), 1e-12)
                << "round " << round << " channels " << nch << " dynamics " << cfg.dynamics;
            ASSERT_LE(MaxDiff(b, rb), 1e-12) << "round " << round;
            ASSERT_GT(MaxDiff(a, Noise(4000, 7)), 0.01);  // the bands did filter
            a = ra;                                       // each round from the same input
            b = rb;
            for (int band = 0; band < 8; ++band)
                ASSERT_NEAR(fast.dynGainDb[band], ref.e.dynGainDb[band], 1e-9) << band;
            if (cfg.settle > 0) {
                // Long enough for every glide to reach its target exactly: the steady path.
                std::vector<double> la = Noise(cfg.settle, 20 + round), lb = Noise(cfg.settle, 30 + round);
                std::vector<double> lra = la, lrb = lb;
                double* lf[2] = {la.data(), lb.data()};
                double* lr[2] = {lra.data(), lrb.data()};
                for (int off = 0; off < cfg.settle; off += 1000) {
                    double* f2[2] = {lf[0] + off, lf[1] + off};
                    double* r2[2] = {lr[0] + off, lr[1] + off};
                    fast.processBlock(f2, nch, 1000);
                    ref.process(r2, nch, 1000);
                }
                ASSERT_LE(MaxDiff(la, lra), 1e-12) << "settled, round " << round;
                ASSERT_LE(MaxDiff(lb, lrb), 1e-12);
                ASSERT_EQ(fast.gainSmooth[round + 1].current, fast.gainSmooth[round + 1].target);
                for (int band = 0; band < 8; ++band)
                    for (int k = 0; k < fast.sectionCount[band]; ++k) {
                        ASSERT_EQ(fast.sections[0][band][k].b0, ref.e.sections[0][band][k].b0) << band;
                        ASSERT_EQ(fast.sections[0][band][k].a1, ref.e.sections[0][band][k].a1) << band;
                        ASSERT_EQ(fast.sections[0][band][k].b2, ref.e.sections[0][band][k].b2) << band;
                    }
            }
            // Glide, a shape change and a mute between rounds.
            for (EqEngine* e : {&fast, &ref.e}) {
                // Rounds 0 and 1 change bands 1 and 2 for the round after. Their shape codes go
                // from 1 to 6 and from 2 to 7, so the second also grows from one section to two.
                BandSetting s = e->bands[round + 1];
                s.freqHz *= 1.7;
                s.gainDb = -s.gainDb;
                s.type = (s.type + 5) % 14;
                SetBand(*e, round + 1, s);
                e->bands[5].mute = round == 1;
                e->updateActiveBands();
                // The output glides while shapes and mute fade, which brings the linked fades of
                // the reference into play.
                e->outputSmooth.target = 2.0 * round;
                e->phaseInvert = round == 1;
            }
        }
    }
}

// Long blocks whose only movement is the dynamics of Bells run their whole sub-blocks in one
// pass (detectors, gain computer, filter): the bits of the same audio fed sub-block by sub-block,
// with other shapes beside them, mono and stereo, through changes that leave that state and
// return to it (a glide, a muted dynamic Bell, a dynamic Low Shelf).
TEST(EqEngine, DynamicRunsGiveTheSubBlockBits)
{
    // Twelve sections, and twenty (more than the skewed lanes take: sub-block by sub-block).
    struct {
        int nch;
        int types[8];
    } configs[] = {
        {2, {kEqBell, kEqBell, kEqLowShelf, kEqBell, kEqHighCut48, kEqBell, kEqBell, kEqTilt}},
        {1, {kEqBell, kEqBell, kEqLowShelf, kEqBell, kEqHighCut48, kEqBell, kEqBell, kEqTilt}},
        {2, {kEqBell, kEqHighCut48, kEqFlatTilt, kEqBell, kEqLowCut48, kEqBell, kEqHighCut48, kEqBell}},
    };
    for (const auto& cfg : configs) {
        const int nch = cfg.nch;
        EqEngine run, step;
        for (EqEngine* e : {&run, &step}) {
            AllOff(*e);
            for (int b = 0; b < 8; ++b) {
                BandSetting s = Band(cfg.types[b], 60.0 * (b + 1) * (b + 1), 6.0 - b, 0.7 + 0.5 * b);
                s.dynOn = cfg.types[b] == kEqBell;
                // Threshold, range and times differ from band to band, so a value that ended up in
                // the wrong lane would change the result.
                s.dynThresholdDb = -40 + 3 * b;
                s.dynRangeDb = 9 + b;
                s.dynAttackMs = 1 + 3 * b;
                s.dynReleaseMs = 20 + 30 * b;
                SetBand(*e, b, s);
            }
            e->outputDb = -2;
            e->outputSmooth.target = -2;
            e->prepare(kFs);
        }
        std::vector<double> a = Noise(48000, 11), b = Noise(48000, 12);
        for (size_t i = 0; i < a.size(); ++i) {
            // Loud and quiet stretches, so that the gains move both ways.
            const double env = (i / 4000) % 2 ? 1.0 : 0.05;
            a[i] *= env;
            b[i] *= env;
        }
        std::vector<double> ra = a, rb = b;
        // 1000, 37 and 333 are not multiples of 16 and end in tails of 8, 5 and 13 samples.
        const int lengths[] = {512, 1000, 37, 2048, 512, 333, 4096};
        size_t pos = 0;
        for (int round = 0; pos < a.size(); ++round) {
            const int len = std::min<int>(lengths[round % 7], static_cast<int>(a.size() - pos));
            double* rc[2] = {a.data() + pos, b.data() + pos};
            run.processBlock(rc, nch, len);
            // Cuts at the same places as the sub-blocks of the long call, counted from the start
            // of each block. Other cuts would step the envelopes and glides at other samples and
            // change the bits.
            for (int off = 0; off < len; off += 16) {
                double* sc[2] = {ra.data() + pos + off, rb.data() + pos + off};
                step.processBlock(sc, nch, std::min(16, len - off));
            }
            pos += len;
            for (int i = 0; i < len; ++i) {
                ASSERT_EQ(a[pos - len + i], ra[pos - len + i]) << "round " << round << " sample " << i;
                ASSERT_EQ(b[pos - len + i], rb[pos - len + i]) << "round " << round << " sample " << i;
            }
            for (int band = 0; band < 8; ++band) {
                ASSERT_EQ(run.dynGainDb[band], step.dynGainDb[band]) << band;
                ASSERT_EQ(run.envelopeDb[band], step.envelopeDb[band]) << band;
                for (int ch = 0; ch < 2; ++ch)
                    for (int k = 0; k < 4; ++k) {
                        // The states are compared too, so a difference shows here before it is
                        // large enough to reach the output.
                        const BiquadSection& x = run.sections[ch][band][k];
                        const BiquadSection& y = step.sections[ch][band][k];
                        ASSERT_EQ(x.b0, y.b0) << band;
                        ASSERT_EQ(x.b2, y.b2) << band;
                        ASSERT_EQ(x.a1, y.a1) << band;
                        ASSERT_EQ(x.a2, y.a2) << band;
                        ASSERT_EQ(x.s1, y.s1) << band;
                        ASSERT_EQ(x.s2, y.s2) << band;
                    }
            }
            for (EqEngine* e : {&run, &step}) {
                // round counts on past 6 while the lengths repeat, so each change happens once:
                // band 3 glides after round 2, band 5 is muted for round 5 alone, and band 2
                // becomes dynamic after round 5.
                if (round == 2) {
                    BandSetting s = e->bands[3];
                    s.freqHz *= 1.3;
                    SetBand(*e, 3, s);
                }
                e->bands[5].mute = round == 4;
                if (round == 5) {
                    BandSetting s = e->bands[2];
                    s.dynOn = true;
                    SetBand(*e, 2, s);
                }
                e->updateActiveBands();
            }
        }
        // Shows that the dynamics really moved. Two engines that both did nothing would have
        // passed all the comparisons.
        EXPECT_LT(run.dynGainDb[0], -1.0);
    }
}

// Stereo blocks of every length around the number of sections (the paired lanes start and end
// a block one section after the other), with sections counts odd and even, against the reference.
// Short runs may use fused multiply-adds, which round differently: within 1e-12.
TEST(EqEngine, ShortStereoBlocksMatchReference)
{
    // Band 2 brings four sections, so these counts give chains of 11, 10, 6 and 1 sections.
    for (int bandsOn : {8, 7, 3, 1}) {
        EqEngine fast;
        ReferenceEngine ref;
        for (EqEngine* e : {&fast, &ref.e}) {
            AllOff(*e);
            for (int b = 0; b < bandsOn; ++b)
                SetBand(*e, b, Band(b == 2 ? kEqLowCut48 : kEqBell, 60.0 * (b + 1) * (b + 1), 6, 1));
            e->prepare(kFs);
        }
        ref.start();
        std::vector<double> a = Noise(4000, 3), b = Noise(4000, 4);
        std::vector<double> ra = a, rb = b;
        int off = 0;
        // Lengths run from 1 to 19 and start again. Those above 16 also split into a full
        // sub-block and a tail of 1 to 3 samples.
        for (int len = 1; off + len <= 4000; len = len % 19 + 1) {
            double* fc[2] = {a.data() + off, b.data() + off};
            double* rc[2] = {ra.data() + off, rb.data() + off};
            fast.processBlock(fc, 2, len);
            ref.process(rc, 2, len);
            off += len;
        }
        ASSERT_LE(MaxDiff(a, ra), 1e-12) << bandsOn << " bands";
        ASSERT_LE(MaxDiff(b, rb), 1e-12) << bandsOn << " bands";
    }
}

TEST(EqEngine, GainStepAndSubBlockSplit)
{
    EqEngine e;
    AllOff(e);
    SetBand(e, 0, Band(kEqBell, 1000, 0, 1));
    e.prepare(kFs);
    SetBand(e, 0, Band(kEqBell, 1000, 12, 1));
    std::vector<double> x(720, 0.0);
    double* ch[2] = {x.data(), x.data()};
    e.processBlock(ch, 1, 720);  // 15 ms
    // 720 samples are one time constant of 15 ms, so the gain has gone 1 - 1/e of the way: 12 *
    // 0.632 = 7.585 dB.
    EXPECT_NEAR(e.gainSmooth[0].current, 7.585, 0.001);

    // 37 samples: 16, 16, 5.
    SetBand(e, 0, Band(kEqBell, 4000, 12, 1));
    const double c = e.freqSmooth[0].coefficient;
    // The powers are multiplied step by step, as the sub-blocks apply them, because a single power
    // of 37 would round differently.
    const double expect = 4000 + (((1000 - 4000) * std::pow(c, 16)) * std::pow(c, 16)) * std::pow(c, 5);
    e.processBlock(ch, 1, 37);
    EXPECT_DOUBLE_EQ(e.freqSmooth[0].current, expect);
}

// After a change every glide arrives exactly at its target and the long-run path resumes, with
// coefficients identical to a design from the targets.
TEST(EqEngine, GlidesArriveAndSteadyPathResumes)
{
    struct {
        int type;
        double f0, g0, q0, f1, g1, q1, out1;
    } cases[] = {
        {kEqBell, 1000, 0, 1, 2649.3, 6, 1.7, -3.3},
        {kEqLowShelf, 120, -4, 0.7, 95.1, 9.25, 0.71, 14.7},
        {kEqBell, 8000, 6, 4, 331.7, -17.9, 0.3, 3.4},
    };
    for (const auto& c : cases) {
        EqEngine e;
        AllOff(e);
        for (int b = 0; b < 8; ++b)
            SetBand(e, b, Band(c.type, c.f0 * (1 + 0.1 * b), c.g0, c.q0));
        e.prepare(kFs);
        ASSERT_TRUE(e.isSteady());
        // Offsets in corner and gain give each band a glide of its own, and the engine is steady
        // only when the last has arrived.
        for (int b = 0; b < 8; ++b)
            SetBand(e, b, Band(c.type, c.f1 * (1 + 0.1 * b), c.g1 - b, c.q1));
        e.outputSmooth.target = c.out1;
        EXPECT_FALSE(e.isSteady());
        std::vector<double> x = Noise(512, 11), y = Noise(512, 12);
        double* ch[2] = {x.data(), y.data()};
        int blocks = 0;
        // The limit of 400 blocks, about 4.3 s, ends the loop if a glide should never arrive.
        while (!e.isSteady() && blocks < 400) {  // 15 ms smoothing: about 0.8 s to the last ulp
            e.processBlock(ch, 2, 512);
            ++blocks;
        }
        ASSERT_TRUE(e.isSteady()) << "f " << c.f1 << " after " << blocks << " blocks";
        EXPECT_LT(blocks, 200);
        EXPECT_EQ(e.outputSmooth.current, c.out1);
        for (int b = 0; b < 8; ++b) {
            EXPECT_EQ(e.freqSmooth[b].current, e.freqSmooth[b].target);
            EXPECT_EQ(e.gainSmooth[b].current, e.gainSmooth[b].target);
            EXPECT_EQ(e.qSmooth[b].current, e.qSmooth[b].target);
            BiquadCoeffs want[4];
            // Designs from the settings and not from the smoothers, so equal bits also prove that
            // the glides ended on the settings.
            const int n = DesignEqFilter(static_cast<EqFilterType>(c.type), kFs, e.bands[b].freqHz, e.bands[b].gainDb,
                                         e.bands[b].q, want);
            ASSERT_EQ(e.sectionCount[b], n);
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(e.sections[0][b][k].b0, want[k].b0);
                EXPECT_EQ(e.sections[0][b][k].b1, want[k].b1);
                EXPECT_EQ(e.sections[0][b][k].b2, want[k].b2);
                EXPECT_EQ(e.sections[0][b][k].a1, want[k].a1);
                EXPECT_EQ(e.sections[0][b][k].a2, want[k].a2);
            }
        }
    }
}

TEST(EqEngine, BypassFreezesAndResumes)
{
    EqEngine e;
    AllOff(e);
    SetBand(e, 0, Band(kEqBell, 1000, 0, 1));
    e.prepare(kFs);
    SetBand(e, 0, Band(kEqBell, 1000, 12, 1));
    std::vector<double> x = Noise(512, 3);
    const std::vector<double> x0 = x;
    double* ch[2] = {x.data(), nullptr};
    e.bypass = true;
    e.processBlock(ch, 1, 512);
    EXPECT_EQ(x, x0);
    // The target is already 12 dB, but bypass must hold the glide and not let it run on unheard.
    EXPECT_EQ(e.gainSmooth[0].current, 0.0);
    e.bypass = false;
    e.processBlock(ch, 1, 16);
    // One sub-block after bypass ends, the gain is one step from 0, as if the 512 bypassed samples
    // had not passed.
    EXPECT_EQ(e.gainSmooth[0].current, 12.0 + (0.0 - 12.0) * std::pow(e.gainSmooth[0].coefficient, 16));
}

TEST(EqEngine, AuditionIsTheBandPassAlone)
{
    EqEngine e;
    // The other bands, the output gain of 12 dB and the inverted phase are all set to be heard if
    // audition failed to leave them out.
    for (int b = 0; b < 8; ++b)
        SetBand(e, b, Band(kEqBell, 300.0 * (b + 1), 9, 2));
    BandSetting s = Band(kEqBell, 2500, 9, 0.1);  // Q below 0.3 is raised
    // Switched off and muted, the band must still be heard in audition.
    s.on = false;
    s.mute = true;
    SetBand(e, 3, s);
    e.outputDb = 12;
    e.outputSmooth.target = 12;
    e.phaseInvert = true;
    e.prepare(kFs);
    e.setAuditionBand(3);
    std::vector<double> a = Noise(600, 4), b = Noise(600, 5);
    std::vector<double> ra = a, rb = b;
    double* ch[2] = {a.data(), b.data()};
    e.processBlock(ch, 2, 600);

    const double w0 = 2 * kPi * 2500 / kFs, alpha = std::sin(w0) / (2 * 0.3);
    const double b0 = alpha / (1 + alpha), a1 = -2 * std::cos(w0) / (1 + alpha), a2 = (1 - alpha) / (1 + alpha);
    // Both channels go through the same filter, each with states that start at 0.
    for (std::vector<double>* v : {&ra, &rb}) {
        double s1 = 0, s2 = 0;
        for (double& x : *v) {
            const double y = b0 * x + s1;
            s1 = 0 * x - a1 * y + s2;
            s2 = -b0 * x - a2 * y;
            x = y;
        }
    }
    for (int i = 0; i < 600; ++i) {
        ASSERT_NEAR(a[i], ra[i], 1e-15);
        ASSERT_NEAR(b[i], rb[i], 1e-15);
    }
    EXPECT_EQ(e.outputSmooth.current, 12.0);  // nothing glides during audition
}

TEST(EqEngine, DynamicsSettleAtTheirTable)
{
    struct {
        // With the threshold at -30 dB and a range of 6 dB: -24 is 6 over and gives -6, -27 is 3
        // over and gives -3, -36 is below and gives 0, and -10 is 20 over but stops at -6.
        double levelDb, expectGainDb;
    } cases[] = {{-24, -6}, {-27, -3}, {-36, 0}, {-10, -6}};
    for (const auto& c : cases) {
        EqEngine e;
        AllOff(e);
        // Each sub-block holds one whole period with its crest on a sample, so the peak is the
        // same every time and the gain can settle. The band's corner is the tone itself, where the
        // detector's gain is 1.
        BandSetting s = Band(kEqBell, 3000, 0, 1);  // 16 samples per period at 48 kHz
        s.dynOn = true;
        s.dynThresholdDb = -30;
        s.dynRangeDb = 6;
        SetBand(e, 0, s);
        e.prepare(kFs);
        const double amp = std::pow(10.0, c.levelDb / 20);
        std::vector<double> x(48000);
        for (int i = 0; i < 48000; ++i)
            x[i] = amp * std::cos(2 * kPi * 3000 * i / kFs);
        double* ch[2] = {x.data(), nullptr};
        e.processBlock(ch, 1, 48000);
        EXPECT_NEAR(e.dynGainDb[0], c.expectGainDb, 0.05) << c.levelDb;
    }
}

TEST(EqEngine, SoloAndMuteDecideActiveBands)
{
    struct Case {
        const char* name;
        // The -1 is needed even in an empty list: entries not written are 0, which would otherwise
        // name band 0.
        int solo[3];  // band indices, -1 ends
        int mute[2];
        // Bit b stands for band b, so 0x6 means bands 1 and 2. In the case of the soloed band 6,
        // which is off, the mask is 0: its solo still silences the others.
        unsigned activeMask;  // over bands 0..3 (4..7 off)
    } cases[] = {
        {"none", {-1}, {-1}, 0xF},
        {"two soloed", {1, 2, -1}, {-1}, 0x6},
        {"soloed and muted", {1, 2, -1}, {2, -1}, 0x2},
        {"only soloed band muted", {0, -1}, {0, -1}, 0x0},
        {"solo on an off band", {6, -1}, {-1}, 0x0},
        {"mute without solo", {-1}, {3, -1}, 0x7},
    };
    for (const Case& c : cases) {
        EqEngine e;
        AllOff(e);
        for (int b = 0; b < 4; ++b)
            SetBand(e, b, Band(kEqBell, 500.0 * (b + 1), 6, 1));
        for (int i = 0; i < 3 && c.solo[i] >= 0; ++i)
            e.bands[c.solo[i]].solo = true;
        for (int i = 0; i < 2 && c.mute[i] >= 0; ++i)
            e.bands[c.mute[i]].mute = true;
        // solo and mute were written straight into the bands after SetBand, so the active set has
        // to be worked out again.
        e.updateActiveBands();
        e.prepare(kFs);
        std::vector<double> x = Noise(64, 6);
        double* ch[2] = {x.data(), nullptr};
        e.processBlock(ch, 1, 64);
        for (int b = 0; b < 8; ++b)
            EXPECT_EQ(e.sectionCount[b] > 0, ((c.activeMask >> b) & 1u) != 0) << c.name << " band " << b;
    }
}

TEST(EqEngine, SectionCountPerShape)
{
    // Indexed by shape code: 5 and 8, the steepest cuts, take four sections, 11 takes two and 13
    // takes four.
    const int expect[14] = {1, 1, 1, 1, 2, 4, 1, 2, 4, 1, 1, 2, 1, 4};
    for (int t = 0; t < 14; ++t) {
        EqEngine e;
        AllOff(e);
        SetBand(e, 2, Band(t, 1000, 3, 1));
        e.prepare(kFs);
        EXPECT_EQ(e.sectionCount[2], expect[t]) << t;
        e.bands[2].on = false;
        e.updateActiveBands();
        // Switching a band off must not drop its sections at once, since the fade-out still needs
        // them.
        EXPECT_EQ(e.sectionCount[2], expect[t]) << "fading out";
        std::vector<double> x(256, 0.1);
        double* ch[2] = {x.data(), x.data()};
        e.processBlock(ch, 1, 256);  // longer than the fade
        EXPECT_EQ(e.sectionCount[2], 0);
    }
}

TEST(EqEngine, AutoGain)
{
    EqEngine e;
    AllOff(e);
    SetBand(e, 1, Band(kEqLowShelf, 100, 0, 0.707));
    SetBand(e, 3, Band(kEqBell, 1000, 6, 1));
    e.prepare(kFs);
    EXPECT_NEAR(e.autoGainDb, -1.007, 0.001);
    // Changes to the bands alone keep the estimate.
    SetBand(e, 3, Band(kEqBell, 1000, 12, 1));
    EXPECT_NEAR(e.autoGainDb, -1.007, 0.001);
    for (int b = 0; b < 8; ++b)
        SetBand(e, b, Band(kEqLowShelf, 20000, 24, 1));
    // Eight shelves of 24 dB with a corner at 20 kHz push the estimate to its limit, which is why
    // the result is exactly -12 and can be compared without a tolerance.
    EXPECT_EQ(e.computeAutoGain(), -12.0);
    for (int b = 0; b < 8; ++b)
        SetBand(e, b, Band(kEqLowShelf, 20000, -24, 1));
    EXPECT_EQ(e.computeAutoGain(), 12.0);
}

TEST(EqEngine, PrepareResetsAtTheNewRate)
{
    EqEngine e;
    AllOff(e);
    BandSetting s = Band(kEqBell, 3000, 6, 1);
    s.dynOn = true;
    s.dynRangeDb = 12;
    SetBand(e, 0, s);
    e.autoGainOn = true;
    e.prepare(kFs);
    std::vector<double> x = Noise(2048, 9, 0.9);
    double* ch[2] = {x.data(), x.data()};
    e.processBlock(ch, 1, 2048);
    // Makes sure there is a dynamic gain for the second prepare to clear.
    ASSERT_LT(e.dynGainDb[0], 0.0);

    e.prepare(96000);
    EXPECT_EQ(e.envelopeDb[0], -120.0);
    EXPECT_EQ(e.dynGainDb[0], 0.0);
    EXPECT_EQ(e.sections[0][0][0].s1, 0.0);
    EXPECT_EQ(e.sections[0][0][0].s2, 0.0);
    EXPECT_EQ(e.detector[0][0].s1, 0.0);
    BiquadCoeffs c[4];
    DesignEqFilter(kEqBell, 96000, 3000, 6, 1, c);
    // Looks at the second channel although one channel was processed: prepare must design both for
    // the new rate.
    EXPECT_EQ(e.sections[1][0][0].a1, c[0].a1);
    EXPECT_EQ(e.sections[1][0][0].b0, c[0].b0);
    // The smoothing time stays 15 ms, which is 1440 samples at 96 kHz, so the coefficient has to
    // change with the rate.
    EXPECT_DOUBLE_EQ(e.freqSmooth[0].coefficient, std::exp(-1.0 / (0.015 * 96000)));
    // With auto gain on, the output starts at the estimate and does not glide there.
    EXPECT_EQ(e.outputSmooth.current, e.autoGainDb);
    EXPECT_LT(e.autoGainDb, 0.0);
}

}  // namespace
}  // namespace qelmar::eq
