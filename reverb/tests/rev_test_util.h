// Helpers shared by the reverb tests.
#pragma once

#include "reverb/rev_params.h"
#include "reverb/reverb_engine.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qelmar::reverb {
namespace test {

using Values = std::array<double, kRevParamCount>;

inline Values Defaults()
{
    Values v;
    RevDefaultNormalizedValues(v.data());
    return v;
}

// Defaults with some rows set to plain values.
inline Values WithPlain(std::initializer_list<std::pair<int, double>> plain)
{
    // Ids index the array unchecked and must lie below kRevParamCount. If an id is listed twice,
    // the later pair wins.
    Values v = Defaults();
    for (const auto& p : plain)
        v[p.first] = RevPlainToNormalized(p.first, p.second);
    return v;
}

inline void Prepare(ReverbEngine& e, const Values& v, double sampleRate)
{
    // Settings go in first, because prepare derives the delays and gains that tests read straight
    // afterwards.
    e.settings = BuildReverbSettings(v.data());
    e.prepare(sampleRate);
}

// Renders left/right in blocks of blockSize.
inline void Render(ReverbEngine& e, std::vector<float>& left, std::vector<float>& right, int blockSize)
{
    // The left length sets the count, so right must be at least as long. blockSize must be
    // positive or the loop never ends. 1300 samples in blocks of 512 give 512, 512 and 276.
    const int n = static_cast<int>(left.size());
    for (int start = 0; start < n; start += blockSize) {
        float* buffers[2] = {left.data() + start, right.data() + start};
        const int len = n - start < blockSize ? n - start : blockSize;
        e.render(buffers, 2, len);
    }
}

// Deterministic noise in -amplitude..amplitude.
inline std::vector<float> Noise(int n, double amplitude, uint32_t seed)
{
    std::vector<float> out(static_cast<size_t>(n));
    for (float& s : out) {
        // Unsigned arithmetic wraps modulo 2^32. The upper 24 bits divided by 2^23 give 0 to just
        // under 2, and subtracting 1 centres that on zero.
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(amplitude * ((seed >> 8) / 8388608.0 - 1.0));
    }
    return out;
}

}  // namespace test
}  // namespace qelmar::reverb
