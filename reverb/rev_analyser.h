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
    // process without the wider variants (for tests).
    void processPortable(const double* in, int n);
    // process with instruction-set variant 0 (portable), 1 (AVX), 2 (AVX2) or 3 (AVX-512), limited
    // to what the processor supports. AVX gives the portable bits; AVX2 and AVX-512 fuse
    // multiply-adds and agree with it within rounding.
    void processVariant(int variant, const double* in, int n);
    // (20 log10(env + 1e-12) + 60) / 66 limited to 0..1, per band.
    void spectrum(float* out) const;

    double envelope(int band) const
    {
        return b0_[band] * (band < kLowBands ? low_.env[band] : high_.env[band - kLowBands]);
    }
    double b0(int band) const { return b0_[band]; }
    double a1(int band) const { return a1_[band]; }
    double a2(int band) const { return a2_[band]; }
    double release() const { return release_; }

    // Every band runs in float32 (coefficients rounded from the float64 design); the spectrum
    // stays within 0.001 (0.066 dB) of float64 sections throughout. With b1 = 0 and b2 = -b0 the
    // transposed direct form II section
    //   y = b0 x + z1, z1 = b1 x - a1 y + z2, z2 = b2 x - a2 y
    // is kept divided by b0, as y' = x - u, u = w + a1 y', w = x + a2 y' with y = b0 y',
    // u = -z1 / b0, w = -z2 / b0, and its envelope as env / b0 (the peak of |y'| and its release).
    // The bands below kLowBands, whose poles lie closest to z = 1, keep d = a1 + 2 and
    // e = 1 - a2 in place of a1 and a2 and run u = (w - 2y') + d y', w = (x + y') - e y': rounded
    // to float32, a1 and a2 themselves would move their peaks by up to 1.5 dB.
    static constexpr int kLowBands = 32;
    template <int N>
    struct Bands {
        float a1[N] = {}, a2[N] = {}, u[N] = {}, w[N] = {}, env[N] = {};
        float rel = 0, att = 0;
    };
    using LowBands = Bands<kLowBands>;
    using HighBands = Bands<kBands - kLowBands>;

private:
    double b0_[kBands] = {};
    double a1_[kBands] = {};
    double a2_[kBands] = {};
    double release_ = 0.0;
    LowBands low_;
    HighBands high_;
};

}  // namespace qelmar::reverb
