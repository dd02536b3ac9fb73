// Helpers shared by the maximizer tests.
#pragma once

#include <cstdint>
#include <vector>

namespace qelmar::test {

// Largest magnitude of the reconstruction of x by `oversampling`-times interpolation
// with Kaiser-windowed sinc phases of `taps` taps (independent of the limiter's filter).
double MeasureTruePeak(const std::vector<double>& x, int oversampling, int taps, double beta);
// A reconstruction-grade reference: 16 times, 128 taps per phase, flat to about 0.47 fs.
inline double SixteenTimesTruePeak(const std::vector<double>& x)
{
    return MeasureTruePeak(x, 16, 128, 10.0);
}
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
