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
double SamplePeak(const std::vector<double>& x);
double ToDb(double v);

}  // namespace qelmar::test
