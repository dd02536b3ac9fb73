// The widest vector instruction set this CPU runs, read once; kernels dispatch on it.
// QELMAR_CPU_LEVEL (scalar, avx, avx2 or avx512) caps it, so narrower kernels can be chosen
// on a wider CPU; an unknown value is ignored.
#pragma once

#include <cstdlib>
#include <cstring>

namespace qelmar {

enum class CpuLevel { kScalar = 0, kAvx = 1, kAvx2 = 2, kAvx512 = 3 };

// The level the CPU reports, capped by `cap` (a QELMAR_CPU_LEVEL value; null or unknown: no cap).
inline CpuLevel CapCpuLevel(CpuLevel cpu, const char* cap)
{
    if (!cap)
        return cpu;
    static const char* const kNames[] = {"scalar", "avx", "avx2", "avx512"};
    for (int i = 0; i < 4; ++i)
        if (std::strcmp(cap, kNames[i]) == 0)
            return i < static_cast<int>(cpu) ? static_cast<CpuLevel>(i) : cpu;
    return cpu;
}

// AVX-512 here means F, DQ, VL and BW together; AVX2 includes FMA.
inline CpuLevel DetectCpuLevel()
{
#if defined(__x86_64__) || defined(__i386__)
    static const CpuLevel level = [] {
        __builtin_cpu_init();
        CpuLevel cpu = CpuLevel::kScalar;
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512bw"))
            cpu = CpuLevel::kAvx512;
        else if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma"))
            cpu = CpuLevel::kAvx2;
        else if (__builtin_cpu_supports("avx"))
            cpu = CpuLevel::kAvx;
        return CapCpuLevel(cpu, std::getenv("QELMAR_CPU_LEVEL"));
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
