// Loudness across "Character": the auto gain keeps the saturated output as loud as the
// unsaturated one, measured by an outside BS.1770 integrated-loudness meter.
#include "maximizer/max_engine.h"
#include "maximizer/max_params.h"
#include "maximizer/max_processor_core.h"
#include "maximizer/tests/max_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace qelmar::maximizer {
namespace {

const double kPi = std::acos(-1.0);
constexpr double kFs = 48000.0;

struct Lcg {
    uint32_t s;
    // Uniform in -1..1.
    double next()
    {
        s = s * 1664525u + 1013904223u;
        return static_cast<double>(static_cast<int32_t>(s)) / 2147483648.0;
    }
};

// A drum-and-bass-and-pad loop at 120 bpm, peaks near -1 dBFS.
std::vector<std::vector<double>> Music(double seconds)
{
    const int n = static_cast<int>(seconds * kFs);
    std::vector<std::vector<double>> x(2, std::vector<double>(n, 0.0));
    Lcg rng{7};
    double hatPrev = 0.0;
    const double bassNotes[4] = {55.0, 55.0, 73.42, 65.41};
    for (int i = 0; i < n; ++i) {
        const double t = i / kFs;
        const double beat = std::fmod(t, 0.5);
        const int beatIndex = static_cast<int>(t / 0.5);
        const double eighth = std::fmod(t, 0.25);
        const double kick =
            0.55 * std::exp(-beat / 0.12) * std::sin(2 * kPi * (50.0 * beat + 12.0 * (1 - std::exp(-beat / 0.03))));
        const double noise = rng.next();
        const double snare =
            (beatIndex % 2 == 1) ? std::exp(-beat / 0.07) * (0.3 * noise + 0.15 * std::sin(2 * kPi * 190 * t)) : 0.0;
        const double hatNoise = noise - hatPrev;
        hatPrev = noise;
        const double hat = 0.06 * std::exp(-eighth / 0.02) * hatNoise;
        const double f = bassNotes[(beatIndex / 2) % 4];
        const double phase = std::fmod(f * t, 1.0);
        const double bass = 0.18 * (std::sin(2 * kPi * phase) + 0.3 * std::sin(4 * kPi * phase));
        const double pad =
            0.05 *
            (std::sin(2 * kPi * 220 * t) + std::sin(2 * kPi * 277.18 * t + 1) + std::sin(2 * kPi * 329.63 * t + 2)) *
            (0.7 + 0.3 * std::sin(2 * kPi * 0.25 * t));
        x[0][i] = kick + snare + 0.8 * hat + bass + 1.1 * pad;
        x[1][i] = kick + 0.9 * snare + 1.2 * hat + bass + 0.9 * pad;
    }
    return x;
}

// Nearly Gaussian white noise at about -18 dBFS RMS.
std::vector<std::vector<double>> Noise(double seconds)
{
    const int n = static_cast<int>(seconds * kFs);
    std::vector<std::vector<double>> x(2, std::vector<double>(n, 0.0));
    Lcg rng{3};
    for (auto& ch : x)
        for (double& v : ch)
            v = 0.125 * (rng.next() + rng.next() + rng.next() + rng.next());
    return x;
}

struct Outcome {
    double lufs;
    double maxAutoGainDb;  // largest |auto gain| over the run
    double maxRatio;       // largest energy-compensation ratio at a block's end
};

Outcome Render(const std::vector<std::vector<double>>& input, double characterPct, double gainDb)
{
    MaxProcessorCore core;
    core.setup(kFs, 512);
    core.setParameter(kMaxCharacter, MaxPlainToNormalized(kMaxCharacter, characterPct));
    core.setParameter(kMaxGain, MaxPlainToNormalized(kMaxGain, gainDb));
    core.rebuildIfDirty();
    MaxEngine engine = core.engine();
    auto x = input;
    const int n = static_cast<int>(x[0].size());
    double maxAuto = 0.0, maxRatio = 0.0;
    for (int off = 0; off < n; off += 512) {
        double* p[2] = {x[0].data() + off, x[1].data() + off};
        engine.processBlock(p, 2, std::min(512, n - off));
        maxAuto = std::max(maxAuto, std::fabs(engine.autoGainDb));
        maxRatio = std::max(maxRatio, engine.ratio);
    }
    return {test::IntegratedLoudness48k(x.data(), 2), maxAuto, maxRatio};
}

// Integrated loudness of the settings that matched well before the auto gain moved
// behind the saturation at high character (character 0, 20, 40, 60 %), per signal and
// gain; these results must stay where they were.
struct Earlier {
    bool noise;
    double gainDb;
    double lufs[4];
};
const Earlier kEarlier[] = {
    {false, 0, {-13.815, -13.802, -13.779, -13.772}}, {false, 6, {-9.784, -9.808, -9.837, -9.813}},
    {false, 12, {-6.954, -6.966, -7.063, -7.157}},    {false, 24, {-5.728, -5.710, -5.736, -5.802}},
    {true, 0, {-10.680, -10.678, -10.673, -10.664}},  {true, 6, {-5.696, -5.671, -5.657, -5.655}},
    {true, 12, {-4.998, -4.859, -4.818, -4.684}},     {true, 24, {-4.608, -4.459, -4.316, -4.128}},
};

// Character changes density, not loudness: at every gain, on music and on noise, the
// output stays within 1 LU of character 0, the auto gain stays clear of its +-12 dB clamp
// and the energy ratio under its limit; up to 60 % nothing moves by more than 0.1 LU from the earlier results.
TEST(MaxLoudness, CharacterKeepsLoudness)
{
    const auto music = Music(6.0), noise = Noise(6.0);
    for (const Earlier& row : kEarlier) {
        const auto& input = row.noise ? noise : music;
        const Outcome base = Render(input, 0, row.gainDb);
        const double characters[] = {0, 20, 40, 60, 80, 90, 100};
        for (int k = 0; k < 7; ++k) {
            const double c = characters[k];
            const Outcome o = k == 0 ? base : Render(input, c, row.gainDb);
            const std::string what = std::string(row.noise ? "noise" : "music") + " gain " +
                                     std::to_string(row.gainDb) + " character " + std::to_string(c);
            EXPECT_NEAR(o.lufs, base.lufs, 1.0) << what;
            EXPECT_LT(o.maxAutoGainDb, 11.0) << what;
            EXPECT_LT(o.maxRatio, kMaxEnergyRatio) << what;
            if (k < 4) {
                EXPECT_NEAR(o.lufs, row.lufs[k], 0.1) << what;
            }
        }
    }
}

// The compensation at full character with the input far over the ceiling: the auto gain
// still has a hold on the output (more of it makes the output louder).
TEST(MaxLoudness, AutoGainRaisesOutputAtFullCharacter)
{
    const auto music = Music(1.0);
    double last = -1e9;
    for (double autoDb : {-6.0, 0.0, 6.0}) {
        MaxProcessorCore core;
        core.setup(kFs, 512);
        core.setParameter(kMaxCharacter, 1.0);
        core.setParameter(kMaxGain, 1.0);  // +24 dB
        core.rebuildIfDirty();
        MaxEngine engine = core.engine();
        auto x = music;
        double energy = 0.0;
        const int n = static_cast<int>(x[0].size());
        for (int off = 0; off < n; off += 512) {
            engine.autoGainDb = autoDb;  // held: the loop's own updates are undone
            engine.autoGainLin = std::pow(10.0, autoDb / 20.0);
            double* p[2] = {x[0].data() + off, x[1].data() + off};
            engine.processBlock(p, 2, std::min(512, n - off));
        }
        for (const auto& ch : x)
            for (int i = n / 2; i < n; ++i)
                energy += ch[i] * ch[i];
        const double db = 10.0 * std::log10(energy);
        EXPECT_GT(db, last + 1.0) << autoDb;
        last = db;
    }
}

}  // namespace
}  // namespace qelmar::maximizer
