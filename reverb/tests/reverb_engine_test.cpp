/*
 * Checks the numbers an engine derives from its settings, mostly without rendering audio. Plain
 * values become normalized ones, BuildReverbSettings turns those into settings, and Prepare stores
 * them in an engine and computes ring sizes, delays, gains and filter designs, which the tests
 * read back. Expected values are either recomputed from the formula or given as worked numbers.
 * The last two tests do render: one follows the modulation phases through an update and a reset,
 * the other compares two engines sample by sample. No engine is shared between tests.
 */
#include "reverb/tests/rev_test_util.h"
#include "framework/dsp_math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qelmar::reverb {
namespace {

using test::Defaults;
using test::Prepare;
using test::WithPlain;

TEST(ReverbSettings, PlainValuesIntegersAndSwitches)
{
    // Integer parameters round to the nearest value: 6.4 gives 6, 1.5 gives 2 and 2.49 gives 2.
    test::Values v = WithPlain({{kRevRoomModel, 6.4}, {kRevStyle, 1.5}, {kRevMix, 25.0}, {kRevPredelaySync, 2.49}});
    v[kRevFreeze] = 0.5;  // strictly greater than 0.5 is on
    v[kRevAutoGateOn] = 0.51;
    v[kRevDecayEqFirst + 5 * 2 + kRevBandOn] = 1.0;
    // Written as a normalized value: types run from 0 to 3, so 2/3 is type 2. The offset 5 * 2
    // selects the third band.
    v[kRevDecayEqFirst + 5 * 2 + kRevBandType] = 2.0 / 3.0;
    const ReverbSettings s = BuildReverbSettings(v.data());
    EXPECT_DOUBLE_EQ(s.size, 18.0);
    EXPECT_NEAR(s.rt60, 2.5, 1e-12);
    EXPECT_EQ(s.roomModel, 6);
    EXPECT_EQ(s.style, 2);
    EXPECT_EQ(s.predelaySync, 2);
    EXPECT_DOUBLE_EQ(s.wetGain, 0.25);
    EXPECT_DOUBLE_EQ(s.dryGain, 0.75);
    EXPECT_FALSE(s.freeze);
    EXPECT_TRUE(s.autoGateOn);
    EXPECT_TRUE(s.decayEq[2].on);
    EXPECT_EQ(s.decayEq[2].type, 2);
    EXPECT_NEAR(s.decayEq[2].freqHz, 1000.0, 1e-9);
    EXPECT_NEAR(s.postEq[5].freqHz, 14000.0, 1e-9);
    EXPECT_NEAR(s.postEq[0].q, 1.0, 1e-12);
    // wet_pct and dry_pct do not reach the settings.
    test::Values w = Defaults();
    // Both are pushed to the ends of their range, yet the wet gain stays at the 0.3 of the default
    // mix.
    w[kRevWet] = 1.0;
    w[kRevDry] = 0.0;
    EXPECT_DOUBLE_EQ(BuildReverbSettings(w.data()).wetGain, 0.3);
}

TEST(ReverbEngine, PrepareSizesRings)
{
    struct Case {
        double rate;
        double stored;
        int line, pre, early;
    };
    // A zero or negative rate falls back to 48000. The sizes are 2.2 s, 4 s and 0.12 s of samples
    // plus 8 each: at 44.1 kHz 97020 + 8, 176400 + 8 and 5292 + 8.
    const Case cases[] = {
        {0.0, 48000, 105608, 192008, 5768}, {-1.0, 48000, 105608, 192008, 5768}, {44100.0, 44100, 97028, 176408, 5300}};
    for (const Case& c : cases) {
        ReverbEngine e;
        Prepare(e, Defaults(), c.rate);
        EXPECT_EQ(e.sampleRate(), c.stored);
        EXPECT_EQ(e.lineLength(), c.line);
        EXPECT_EQ(e.preDelayRingSize(), c.pre);
        EXPECT_EQ(e.earlyRingSize(), c.early);
    }
}

TEST(ReverbEngine, LineDelaysAndGainsAtDefaults)
{
    ReverbEngine e;
    Prepare(e, Defaults(), 44100.0);
    // The room size in metres over the speed of sound, in samples: 18 / 343 * 44100 is about
    // 2314.3.
    const double base = 18.0 / 343.0 * 44100.0;
    EXPECT_NEAR(e.lineDelay(0), base, 1e-9);
    EXPECT_NEAR(e.lineDelay(0), 2314.3, 0.05);
    EXPECT_NEAR(e.lineDelay(7), 4760.5, 0.05);
    // The decay time used for the gains is not the parameter itself: 2.5 s maps to about 2.98 s.
    const double teff = std::pow(2.5 / 0.87, 1.0 / 0.966);
    double mean = 0.0;
    for (int k = 0; k < 8; ++k) {
        EXPECT_NEAR(e.lineGain(k), std::pow(10.0, -3.0 * e.lineDelay(k) / (44100.0 * teff)), 1e-12);
        EXPECT_LT(e.lineGain(k), 0.9995);
        mean += e.lineGain(k) / 8;
    }
    // The input gain follows from the mean line gain: the closer that is to 1, the less input is
    // let in.
    EXPECT_NEAR(e.inputGain(), 3.2 * std::sqrt(1.0 - mean * mean), 1e-12);
    EXPECT_FALSE(e.decayEqActive());
    // With no decay EQ band on, the band gains equal the line gain exactly, hence EXPECT_EQ.
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(e.bandGain(j, k), e.lineGain(k));
}

TEST(ReverbEngine, LongestRoomStaysInsideTheLine)
{
    ReverbEngine e;
    // Model, space and size together give a longest delay of about 0.806 s, some 38700 samples, in
    // a line of 105608.
    Prepare(e, WithPlain({{kRevRoomModel, 13}, {kRevSpace, 100}, {kRevSize, 40}}), 48000.0);
    EXPECT_NEAR(e.lineDelay(7) / 48000.0, 0.806, 0.001);
    EXPECT_LT(e.lineDelay(7), e.lineLength() - 8);
}

TEST(ReverbEngine, PreDelayTimes)
{
    struct Case {
        double ms;
        int sync;
        double bpm, offsetPct;
        int expected;
    };
    // Sync 0 uses the milliseconds; other values ignore them and divide the beat, so sync 2 gives
    // half a beat and sync 4 an eighth. The offset scales the result: at 300 BPM a beat is 200 ms,
    // and 50 % of it is 4800 samples.
    const Case cases[] = {
        {0.0, 0, 120, 100, 1},  // 0 ms: one sample
        {20.0, 0, 120, 100, 960},   {200.0, 0, 120, 100, 9600},
        {20.0, 1, 120, 100, 24000},  // a beat at 120 BPM: 500 ms
        {20.0, 2, 120, 100, 12000}, {20.0, 4, 120, 100, 3000},
        {20.0, 1, 120, 200, 48000},  // offset limited to 2x
        {20.0, 1, 300, 50, 4800},    // 200 ms * 0.5
    };
    for (const Case& c : cases) {
        ReverbEngine e;
        Prepare(e,
                WithPlain({{kRevPredelay, c.ms},
                           {kRevPredelaySync, double(c.sync)},
                           {kRevBpm, c.bpm},
                           {kRevPredelayOffset, c.offsetPct}}),
                48000.0);
        EXPECT_EQ(e.preDelaySamples(), c.expected) << c.ms << " " << c.sync << " " << c.bpm;
    }
}

TEST(ReverbEngine, FreezeHoldsTheLinesWhateverTheDecayEq)
{
    // 80 % asks for a 10 dB boost, which would lengthen the decay if freeze did not override it.
    test::Values v = WithPlain({{kRevDecayEqFirst + kRevBandGain, 80.0}});
    v[kRevFreeze] = 1.0;
    v[kRevDecayEqFirst + kRevBandOn] = 1.0;
    ReverbEngine e;
    Prepare(e, v, 48000.0);
    EXPECT_EQ(e.inputGain(), 0.0);
    EXPECT_TRUE(e.decayEqActive());
    for (int k = 0; k < 8; ++k) {
        // Just below 1, so the frozen lines hardly lose level, and the same for each line and
        // band, whatever its delay.
        EXPECT_EQ(e.lineGain(k), 0.99999);
        for (int j = 0; j < 6; ++j)
            EXPECT_EQ(e.bandGain(j, k), 0.99999);
    }
}

TEST(ReverbEngine, DecayEqGainIsLimitedToTwelveDb)
{
    // One percent is 0.125 dB. 100 and -100 would give 12.5 and -12.5 dB and are cut to 12 and
    // -12, while 40 gives 5 dB and stays inside the limit.
    for (double pct : {100.0, -100.0, 40.0}) {
        test::Values v =
            WithPlain({{kRevDecayEqFirst + 5 + kRevBandGain, pct}, {kRevDecayEqFirst + 5 + kRevBandType, 1}});
        v[kRevDecayEqFirst + 5 + kRevBandOn] = 1.0;
        ReverbEngine e;
        Prepare(e, v, 48000.0);
        // Frequency and q are taken from the engine's own settings, so the expected design starts
        // from identical doubles and can be compared exactly.
        const ReverbBand& band = e.settings.decayEq[1];
        BiquadDesign expected;
        DesignBiquad(expected, 1, 48000.0, band.freqHz, std::max(-12.0, std::min(12.0, pct * 0.125)), band.q);
        const BiquadDesign& d = e.decayEqDesign(1);
        EXPECT_EQ(d.b0, expected.b0);
        EXPECT_EQ(d.b1, expected.b1);
        EXPECT_EQ(d.a1, expected.a1);
        EXPECT_EQ(d.a2, expected.a2);
        // A low shelf reaches its gain at DC.
        EXPECT_NEAR(BiquadDesignMagnitudeDb(d, 0.0), std::max(-12.0, std::min(12.0, pct * 0.125)), 1e-9);
        // Bands that are off stay identity sections.
        EXPECT_EQ(e.decayEqDesign(0).b0, 1.0);
        EXPECT_EQ(e.decayEqDesign(0).a1, 0.0);
    }
}

TEST(ReverbEngine, DecayEqDoublesDecayPerSixDb)
{
    // A flat (0 dB) band keeps the plain decay, limited to 0.995 per pass.
    test::Values flat = Defaults();
    // A band that is on at 0 dB changes no response but still makes the decay EQ active, which
    // brings in the 0.995 limit.
    flat[kRevDecayEqFirst + kRevBandOn] = 1.0;
    ReverbEngine e;
    Prepare(e, flat, 48000.0);
    ASSERT_TRUE(e.decayEqActive());
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR(e.bandGain(j, k), std::min(e.lineGain(k), 0.995), 1e-12);

    // A broad +6 dB low shelf far below the probes makes its summed response near 6 dB at 60 Hz
    // only; check the rule at the probe through the design's own response.
    test::Values boost = WithPlain({{kRevDecayEqFirst + kRevBandGain, 48.0},  // 6 dB
                                    {kRevDecayEqFirst + kRevBandType, 1},
                                    {kRevDecayEqFirst + kRevBandFreq, 2000.0}});
    boost[kRevDecayEqFirst + kRevBandOn] = 1.0;
    // Preparing the same engine again replaces the earlier settings and everything derived from
    // them.
    Prepare(e, boost, 48000.0);
    // The response is evaluated at an angular frequency in radians per sample, here for 60 Hz at
    // 48 kHz.
    const double sumDb = BiquadDesignMagnitudeDb(e.decayEqDesign(0), 2 * kPi * 60.0 / 48000.0);
    EXPECT_NEAR(sumDb, 6.0, 0.05);
    const double teff = std::pow(2.5 / 0.87, 1.0 / 0.966);
    // Each 6 dB doubles the decay time: with sumDb near 6, about 2.98 s becomes about 5.96 s. The
    // gain of band 0 then follows the same -60 dB rule as the line gains.
    const double t0 = std::pow(2.0, sumDb / 6.0) * teff;
    EXPECT_NEAR(e.bandGain(0, 0), std::pow(10.0, -3.0 * e.lineDelay(0) / (48000.0 * t0)), 1e-12);
}

TEST(DesignBiquad, LimitsAndTypes)
{
    const double fs = 48000.0;
    BiquadDesign a, b;
    // A q below 0.05 is raised to 0.05, so both calls must give the same coefficients.
    DesignBiquad(a, 0, fs, 1000.0, 6.0, 0.01);
    DesignBiquad(b, 0, fs, 1000.0, 6.0, 0.05);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a2, b.a2);
    // Frequencies are held to 0.45 of the rate, 21600 Hz here, which keeps the design below
    // Nyquist.
    DesignBiquad(a, 2, fs, 30000.0, 3.0, 1.0);
    DesignBiquad(b, 2, fs, 0.45 * fs, 3.0, 1.0);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.a1, b.a1);
    // A type outside the known ones is designed as type 0, the peak.
    DesignBiquad(a, 7, fs, 500.0, -4.0, 2.0);
    DesignBiquad(b, 0, fs, 500.0, -4.0, 2.0);
    EXPECT_EQ(a.b0, b.b0);
    EXPECT_EQ(a.b2, b.b2);
    EXPECT_EQ(a.a2, b.a2);

    const double w1k = 2 * kPi * 1000.0 / fs;
    struct Case {
        int type;
        double gainDb;
        double w;
        double expectedDb;
    };
    const Case cases[] = {
        {0, 9.0, w1k, 9.0},                        // peak at its centre
        {0, -9.0, w1k, -9.0}, {1, 6.0, 0.0, 6.0},  // low shelf at DC
        {1, 6.0, kPi, 0.0},                        // and at Nyquist
        {2, -6.0, kPi, -6.0},                      // high shelf at Nyquist
        {2, -6.0, 0.0, 0.0},
    };
    for (const Case& c : cases) {
        // Each call overwrites the design in `a`, so one object serves for the whole table.
        DesignBiquad(a, c.type, fs, 1000.0, c.gainDb, 0.7071);
        EXPECT_NEAR(BiquadDesignMagnitudeDb(a, c.w), c.expectedDb, 1e-6) << c.type << " " << c.gainDb;
    }
    // Type 3 is a notch: practically nothing passes at its centre, while DC keeps its level.
    DesignBiquad(a, 3, fs, 1000.0, 0.0, 2.0);
    EXPECT_LT(BiquadDesignMagnitudeDb(a, w1k), -100.0);
    EXPECT_NEAR(BiquadDesignMagnitudeDb(a, 0.0), 0.0, 1e-9);
}

TEST(ReverbEngine, ModulationPhasesRunAcrossCoefficientUpdates)
{
    ReverbEngine e;
    Prepare(e, Defaults(), 48000.0);
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(e.lfoPhase(k), 2 * kPi * k / 8);
    std::vector<float> l = test::Noise(300, 0.3, 1), r = test::Noise(300, 0.3, 2);
    // Rendering moves the phases away from their start values; otherwise a restart in the update
    // below would go unnoticed.
    test::Render(e, l, r, 300);
    double phases[8];
    for (int k = 0; k < 8; ++k)
        phases[k] = e.lfoPhase(k);
    // A new size changes the line delays, yet the update must leave the phases bit for bit as they
    // were. Only the reset further down returns them to the start.
    e.settings.size = 25.0;
    e.updateCoefficients();
    for (int k = 0; k < 8; ++k)
        EXPECT_EQ(e.lfoPhase(k), phases[k]);
    e.reset();
    for (int k = 0; k < 8; ++k)
        EXPECT_DOUBLE_EQ(e.lfoPhase(k), 2 * kPi * k / 8);
}

TEST(ReverbEngine, CoefficientUpdateWithSameSettingsChangesNoSample)
{
    // An update that changes nothing must not disturb the output (no restart of any state).
    const std::vector<float> inL = test::Noise(6000, 0.5, 7), inR = test::Noise(6000, 0.5, 8);
    // Full mix leaves only the wet signal in the output, so a small difference is not masked by
    // dry sound. Modulation is on so that its state is covered as well.
    test::Values v = WithPlain({{kRevModDepth, 1.0}, {kRevPredelay, 0.0}, {kRevMix, 100.0}});
    ReverbEngine a, b;
    Prepare(a, v, 48000.0);
    Prepare(b, v, 48000.0);
    std::vector<float> al = inL, ar = inR, bl = inL, br = inR;
    for (int start = 0; start < 6000; start += 500) {
        float* pa[2] = {al.data() + start, ar.data() + start};
        float* pb[2] = {bl.data() + start, br.data() + start};
        a.render(pa, 2, 500);
        // This extra call, made before each of the 12 blocks, is the only difference between the
        // two engines. The vectors are then compared for exact equality.
        b.updateCoefficients();
        b.render(pb, 2, 500);
    }
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
}

}  // namespace
}  // namespace qelmar::reverb
