// The widest vector instruction set this CPU runs, read once; kernels dispatch on it.
#pragma once

namespace qelmar {

enum class CpuLevel { kScalar = 0, kAvx = 1, kAvx2 = 2, kAvx512 = 3 };

// AVX-512 here means F, DQ, VL and BW together; AVX2 includes FMA.
inline CpuLevel DetectCpuLevel()
{
#if defined(__x86_64__) || defined(__i386__)
    static const CpuLevel level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
            return CpuLevel::kAvx512;
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            return CpuLevel::kAvx2;
        if (__builtin_cpu_supports("avx"))
            return CpuLevel::kAvx;
        return CpuLevel::kScalar;
    }();
    return level;
#else
    return CpuLevel::kScalar;
#endif
}

inline bool CpuHas(CpuLevel wanted)
{
    return static_cast<int>(DetectCpuLevel()) >= static_cast<int>(wanted);
}

}  // namespace qelmar
