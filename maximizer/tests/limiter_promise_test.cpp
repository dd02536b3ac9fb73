// The limiter's promise as a user measures it: no output sample exceeds the ceiling,
// and the output's true peak stays within 0.1 dB of it on a 4-times meter of the
// BS.1770 kind; for signals without content near Nyquist also on a fine 16-times
// reconstruction. (The 24-tap detector reads content above about fs/4 low, so a
// fine reconstruction of full-band noise shows up to about 1.2 dB more.)
#include "max_engine.h"
#include "max_test_util.h"
#include "peak_limiter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace qelmar {
namespace {

const double kPi = std::acos(-1.0);

enum class Signal { Square16, Square7, QuarterRateSine, ClippedDrums, NoiseBursts, LoudMusic, DenseTones };

bool BandLimited(Signal s)
{
    return s == Signal::QuarterRateSine || s == Signal::LoudMusic || s == Signal::DenseTones;
}

const char* Name(Signal s)
{
    switch (s) {
    case Signal::Square16: return "square/16";
    case Signal::Square7: return "square/7";
    case Signal::QuarterRateSine: return "sine fs/4 45deg";
    case Signal::ClippedDrums: return "clipped drums";
    case Signal::NoiseBursts: return "noise bursts +12 dB";
    case Signal::LoudMusic: return "music +24 dB";
    case Signal::DenseTones: return "dense tones under fs/4 +12 dB";
    }
    return "?";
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
    return x;
}

const Signal kSignals[] = {Signal::Square16,     Signal::Square7,     Signal::QuarterRateSine, Signal::ClippedDrums,
                           Signal::NoiseBursts,  Signal::LoudMusic,   Signal::DenseTones};

TEST(LimiterPromise, TruePeakStaysUnderCeiling)
{
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        for (double ceilingDb : {-1.0, -0.1, -6.0}) {
            for (Signal s : kSignals) {
                for (bool truePeak : {true, false}) {
                    const std::string what = std::string(Name(s)) + " fs " + std::to_string(fs) + " ceiling " +
                                             std::to_string(ceilingDb) + (truePeak ? " tp" : " sample");
                    PeakLimiter l;
                    l.ceilingDb = ceilingDb;
                    l.truePeak = truePeak;
                    l.prepare(fs);
                    l.releaseCoef = LimiterReleaseCoef(fs, 10.0);  // the fastest release
                    auto x = Make(s, fs);
                    const int n = static_cast<int>(x[0].size());
                    for (int off = 0; off < n; off += 512) {
                        double* p[2] = {x[0].data() + off, x[1].data() + off};
                        l.process(p, 2, std::min(512, n - off));
                    }
                    const double ceiling = std::pow(10.0, ceilingDb / 20.0);
                    for (const auto& ch : x) {
                        EXPECT_LE(test::SamplePeak(ch), ceiling) << what;
                        if (truePeak) {
                            EXPECT_LE(test::ToDb(test::MeterTruePeak(ch)), ceilingDb + 0.1) << what;
                            if (BandLimited(s)) {
                                EXPECT_LE(test::ToDb(test::FineTruePeak(ch)), ceilingDb + 0.1) << what;
                            }
                        }
                    }
                }
            }
        }
    }
}

TEST(LimiterPromise, EngineAtFullGainAndCharacter)
{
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
        auto x = Make(Signal::LoudMusic, 48000);
        for (auto& ch : x)
            for (double& v : ch)
                v /= std::pow(10.0, 24.0 / 20.0);  // the engine applies the +24 dB
        const int n = static_cast<int>(x[0].size());
        for (int off = 0; off < n; off += 480) {
            double* p[2] = {x[0].data() + off, x[1].data() + off};
            e.processBlock(p, 2, std::min(480, n - off));
        }
        for (const auto& ch : x) {
            EXPECT_LE(test::SamplePeak(ch), std::pow(10.0, -1.0 / 20.0)) << character;
            EXPECT_LE(test::ToDb(test::FineTruePeak(ch)), -1.0 + 0.1) << character;
        }
    }
}

}  // namespace
}  // namespace qelmar
