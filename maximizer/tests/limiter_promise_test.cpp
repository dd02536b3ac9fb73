// The limiter's promise as a user measures it: no output sample exceeds the ceiling,
// and the output's true peak, measured by an 8-times reconstruction with 128 taps per
// phase, stays within a bound per kind of signal. The 24-tap detector is flat to
// 0.4 fs but reads the half-sample phase 0.25 dB low at 0.42 fs and 1.9 dB low at
// 0.45 fs, so the 0.1 dB margin holds for content below about 0.4 fs; full-band noise
// and clipped drums get through by up to about 1.5 dB (the gain timing itself is
// exact: with a reconstruction-grade detector in the same timing every class stays
// at the threshold, 0.1 dB under the ceiling).
#include "max_engine.h"
#include "max_test_util.h"
#include "peak_limiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace qelmar {
namespace {

const double kPi = std::acos(-1.0);

enum class Signal {
    Square16,
    Square7,
    QuarterRateSine,
    ClippedDrums,
    NoiseBursts,
    Noise24,
    BandLimitedNoise24,
    IsolatedPeaks,
    LoudMusic,
    DenseTones
};

struct SignalCase {
    Signal signal;
    const char* name;
    // Largest true peak over the ceiling with true-peak detection on, in dB.
    double boundDb;
};

// Bounds: the largest overshoot measured over 44.1 / 48 / 96 kHz and the ceilings
// below (and through the engine at +24 dB, where square waves reach 0.31 dB),
// rounded up by at most 0.1 dB.
const SignalCase kCases[] = {
    {Signal::Square16, "square/16", 0.35},
    {Signal::Square7, "square/7", 0.35},
    {Signal::QuarterRateSine, "sine fs/4 45deg", 0.1},
    {Signal::ClippedDrums, "clipped drums", 1.5},
    {Signal::NoiseBursts, "noise bursts +12 dB", 1.6},
    {Signal::Noise24, "white noise +24 dB", 1.4},
    {Signal::BandLimitedNoise24, "noise under 0.4 fs +24 dB", 0.1},
    {Signal::IsolatedPeaks, "isolated peaks +12 dB", 0.1},
    {Signal::LoudMusic, "music +24 dB", 0.1},
    {Signal::DenseTones, "dense tones under fs/4 +12 dB", 0.1},
};

// Low-pass at 0.4 fs: a 127-tap Blackman-windowed sinc.
std::vector<double> LowPass(const std::vector<double>& x)
{
    const int half = 63;
    std::vector<double> taps(2 * half + 1);
    for (int j = -half; j <= half; ++j) {
        const double s = j == 0 ? 0.8 : std::sin(0.8 * kPi * j) / (kPi * j);
        const double w = 0.42 + 0.5 * std::cos(kPi * j / (half + 1)) + 0.08 * std::cos(2 * kPi * j / (half + 1));
        taps[j + half] = s * w;
    }
    std::vector<double> y(x.size(), 0.0);
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i)
        for (int j = -half; j <= half; ++j)
            if (i - j >= 0 && i - j < n)
                y[i] += taps[j + half] * x[i - j];
    return y;
}

// Two channels of about 0.15 s, then enough silence to flush the limiter, so the
// measured output holds the whole response (a cut-off end would be a step of its own).
std::vector<std::vector<double>> Make(Signal s, double fs)
{
    const int n = static_cast<int>(0.15 * fs);
    const int flush = static_cast<int>(0.002 * fs) + 39 + 64;
    std::vector<std::vector<double>> x(2, std::vector<double>(n + flush, 0.0));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double gain24 = std::pow(10.0, 24.0 / 20.0);
    for (int i = 0; i < n; ++i) {
        for (int ch = 0; ch < 2; ++ch) {
            double v = 0.0;
            switch (s) {
            case Signal::Square16: v = ((i + 4 * ch) / 8) % 2 ? -1.0 : 1.0; break;
            case Signal::Square7: v = ((i + ch) % 7) < 3 ? 1.0 : -1.0; break;
            case Signal::QuarterRateSine: v = std::sin(kPi / 2 * i + kPi / 4 + ch * kPi / 2); break;
            case Signal::ClippedDrums: {
                const int period = static_cast<int>(fs / 8);
                const int t = (i + ch * 97) % period;
                v = std::max(-1.0, std::min(1.0, 4.0 * u(rng) * std::exp(-t / (0.02 * fs))));
                break;
            }
            case Signal::NoiseBursts: {
                const bool on = (i / static_cast<int>(0.03 * fs)) % 2 == 0;
                v = on ? 4.0 * u(rng) : 0.0;
                break;
            }
            case Signal::Noise24:
            case Signal::BandLimitedNoise24: v = gain24 * u(rng); break;
            case Signal::IsolatedPeaks: {
                const int p = (i + ch * 37) % 301;
                v = p == 0 ? 4.0 : (p == 1 ? -3.0 : 0.0);
                break;
            }
            case Signal::LoudMusic: {
                const double t = i / fs;
                v = gain24 * (0.3 * std::sin(2 * kPi * 110 * t + ch) + 0.2 * std::sin(2 * kPi * 2200 * t) +
                              0.1 * std::sin(2 * kPi * 9000 * t + 2 * ch));
                break;
            }
            case Signal::DenseTones: {
                for (int k = 0; k < 24; ++k)
                    v += 0.25 * std::sin(2 * kPi * (0.01 + 0.0097 * k) * i + 1.7 * k * k + ch);
                break;
            }
            }
            x[ch][i] = v;
        }
    }
    if (s == Signal::BandLimitedNoise24) {
        for (auto& ch : x) {
            ch = LowPass(ch);
            std::fill(ch.begin() + n, ch.end(), 0.0);
        }
    }
    return x;
}

TEST(LimiterPromise, TruePeakStaysUnderCeilingByClass)
{
    std::map<std::string, double> worst;
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (double ceilingDb : {-1.0, -0.1, -6.0}) {
            for (const SignalCase& sc : kCases) {
                const auto input = Make(sc.signal, fs);
                for (bool truePeak : {true, false}) {
                    const std::string what = std::string(sc.name) + " fs " + std::to_string(fs) + " ceiling " +
                                             std::to_string(ceilingDb) + (truePeak ? " tp" : " sample");
                    PeakLimiter l;
                    l.ceilingDb = ceilingDb;
                    l.truePeak = truePeak;
                    l.prepare(fs);
                    l.releaseCoef = LimiterReleaseCoef(fs, 10.0);  // the fastest release
                    auto x = input;
                    const int n = static_cast<int>(x[0].size());
                    for (int off = 0; off < n; off += 512) {
                        double* p[2] = {x[0].data() + off, x[1].data() + off};
                        l.process(p, 2, std::min(512, n - off));
                    }
                    const double ceiling = std::pow(10.0, ceilingDb / 20.0);
                    for (const auto& ch : x) {
                        EXPECT_LE(test::SamplePeak(ch), ceiling) << what;
                        if (truePeak) {
                            const double overDb = test::ToDb(test::EightTimesTruePeak(ch)) - ceilingDb;
                            EXPECT_LE(overDb, sc.boundDb) << what;
                            worst[sc.name] = std::max(worst.count(sc.name) ? worst[sc.name] : -100.0, overDb);
                        }
                    }
                }
            }
        }
    }
    for (const auto& [name, db] : worst)
        RecordProperty(name, std::to_string(db));
}

TEST(LimiterPromise, EngineAtFullGainAndCharacter)
{
    const SignalCase engineCases[] = {kCases[8], kCases[4], kCases[1]};  // music, noise bursts, square/7
    for (const SignalCase& sc : engineCases) {
        for (double character : {0.0, 0.5, 1.0}) {
            MaxEngine e;
            e.prepare(48000);
            e.gainLin = std::pow(10.0, 24.0 / 20.0);
            e.character = character;
            e.drive = 1.0 + 3.0 * character;
            e.width = 2.0;
            e.ceilingDb = -1.0;
            for (PeakLimiter* l : {&e.limiter, &e.referenceLimiter}) {
                l->ceilingDb = -1.0;
                l->releaseCoef = LimiterReleaseCoef(48000, 10.0);
            }
            auto x = Make(sc.signal, 48000);
            for (auto& ch : x)
                for (double& v : ch)
                    v /= std::pow(10.0, 24.0 / 20.0);  // the engine applies the +24 dB
            const int n = static_cast<int>(x[0].size());
            for (int off = 0; off < n; off += 480) {
                double* p[2] = {x[0].data() + off, x[1].data() + off};
                e.processBlock(p, 2, std::min(480, n - off));
            }
            const std::string what = std::string(sc.name) + " character " + std::to_string(character);
            for (const auto& ch : x) {
                EXPECT_LE(test::SamplePeak(ch), std::pow(10.0, -1.0 / 20.0)) << what;
                EXPECT_LE(test::ToDb(test::EightTimesTruePeak(ch)), -1.0 + sc.boundDb) << what;
            }
        }
    }
}

}  // namespace
}  // namespace qelmar
