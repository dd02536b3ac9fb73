// Helpers shared by the maximizer tests.
#pragma once

#include <cstdint>
#include <vector>

namespace qelmar::test {

// Largest magnitude of the reconstruction of x by `oversampling`-times interpolation
// with Kaiser-windowed sinc phases of `taps` taps (independent of the limiter's filter).
double MeasureTruePeak(const std::vector<double>& x, int oversampling, int taps, double beta);
// A fine reconstruction: 16 times, 64 taps.
inline double FineTruePeak(const std::vector<double>& x) { return MeasureTruePeak(x, 16, 64, 9.0); }
// A reconstruction-grade 8-times measurement: 128 taps per phase.
inline double EightTimesTruePeak(const std::vector<double>& x) { return MeasureTruePeak(x, 8, 128, 10.0); }
// A meter of the BS.1770 kind: 4 times, 12 taps per phase.
inline double MeterTruePeak(const std::vector<double>& x) { return MeasureTruePeak(x, 4, 12, 5.0); }
// The true-peak meter of ITU-R BS.1770-4 Annex 2: 4 times oversampling by the 48-tap
// interpolator of its table (four phases of 12 taps), the largest magnitude of the
// interpolated values and the samples.
double Bs1770TruePeak(const std::vector<double>& x);
// Integrated loudness by ITU-R BS.1770-4 of one or two channels at 48 kHz (the
// published K-weighting coefficients): 400 ms blocks every 100 ms, the absolute gate
// at -70 LUFS and the relative gate 10 LU under the absolutely gated mean. Returns
// -200 when no block passes.
double IntegratedLoudness48k(const std::vector<double>* channels, int count);
double SamplePeak(const std::vector<double>& x);
double ToDb(double v);

}  // namespace qelmar::test
