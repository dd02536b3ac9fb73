#include "max_test_util.h"

#include <algorithm>
#include <cmath>

namespace qelmar::test {

namespace {

double BesselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

}  // namespace

double MeasureTruePeak(const std::vector<double>& x, int kOver, int tapCount, double kBeta)
{
    const int kHalf = tapCount / 2;  // taps each side
    const double pi = std::acos(-1.0);
    // Taps per phase, normalized to unit DC gain.
    std::vector<std::vector<double>> taps(kOver, std::vector<double>(2 * kHalf));
    for (int p = 1; p < kOver; ++p) {
        double sum = 0.0;
        for (int j = 0; j < 2 * kHalf; ++j) {
            const double t = (j - (kHalf - 1)) - p / static_cast<double>(kOver);
            const double s = std::sin(pi * t) / (pi * t);
            const double r = t / (kHalf + 0.5);
            const double w = std::fabs(r) < 1.0 ? BesselI0(kBeta * std::sqrt(1.0 - r * r)) / BesselI0(kBeta) : 0.0;
            taps[p][j] = s * w;
            sum += taps[p][j];
        }
        for (double& t : taps[p])
            t /= sum;
    }
    double peak = 0.0;
    const int n = static_cast<int>(x.size());
    for (int i = 0; i < n; ++i) {
        peak = std::max(peak, std::fabs(x[i]));
        for (int p = 1; p < kOver; ++p) {
            double acc = 0.0;
            for (int j = 0; j < 2 * kHalf; ++j) {
                const int idx = i - (kHalf - 1) + j;
                if (idx >= 0 && idx < n)
                    acc += taps[p][j] * x[idx];
            }
            peak = std::max(peak, std::fabs(acc));
        }
    }
    return peak;
}

double SamplePeak(const std::vector<double>& x)
{
    double p = 0.0;
    for (double v : x)
        p = std::max(p, std::fabs(v));
    return p;
}

double ToDb(double v)
{
    return 20.0 * std::log10(v);
}

}  // namespace qelmar::test
