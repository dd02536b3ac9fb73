// The reverb's 128-band analyser: band-pass sections (peak gain 1, Q 16) with peak envelopes.
#pragma once

#include <cstdint>

namespace qelmar::reverb {

class RevAnalyser {
public:
    static constexpr int kBands = 128;

    // Band i at min(30 * 600^(i/127), 0.45 * sr): b0 = alpha/(1+alpha), b1 = 0, b2 = -b0,
    // a1 = -2 cos(w)/(1+alpha), a2 = (1-alpha)/(1+alpha), alpha = sin(w)/32; release e^(-1/(0.06 sr)).
    void design(double sampleRate);
    void reset();
    // Runs every band over n input samples (rounded to float32) and updates the envelopes.
    void process(const double* in, int n);
    // process without the AVX variant (the same results; for tests).
    void processPortable(const double* in, int n);
    // process with instruction-set variant 0 (portable), 1 (AVX) or 3 (AVX-512), limited to what
    // the processor supports (the same results; for tests).
    void processVariant(int variant, const double* in, int n);
    // (20 log10(env + 1e-12) + 60) / 66 limited to 0..1, per band.
    void spectrum(float* out) const;

    double envelope(int band) const { return band < kLowBands ? low_.env[band] : high_.env[band - kLowBands]; }
    double b0(int band) const { return b0_[band]; }
    double a1(int band) const { return a1_[band]; }
    double a2(int band) const { return a2_[band]; }
    double release() const { return release_; }

    // The bands below kLowBands run in float64, the others in float32 (coefficients rounded from
    // the float64 design), where rounding costs them little: the spectrum stays within 0.005 of
    // float64 sections throughout.
    static constexpr int kLowBands = 32;
    // With b1 = 0 and b2 = -b0 the transposed direct form II section
    //   y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y
    // is kept as p = b0 x, y = p - u, u = w + a1 y, w = p + a2 y with u = -z1, w = -z2,
    // which gives the same y to the last bit.
    template <typename T, int N>
    struct Bands {
        T b0[N] = {}, a1[N] = {}, a2[N] = {}, u[N] = {}, w[N] = {}, env[N] = {};
        T rel = 0, att = 0;
    };
    template <typename T>
    using Part = Bands<T, (sizeof(T) == sizeof(double) ? kLowBands : kBands - kLowBands)>;

private:
    double b0_[kBands] = {};
    double a1_[kBands] = {};
    double a2_[kBands] = {};
    double release_ = 0.0;
    Part<double> low_;
    Part<float> high_;
};

}  // namespace qelmar::reverb
