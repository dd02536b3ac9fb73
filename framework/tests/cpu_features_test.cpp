/*
 * Checks how a text cap limits a CPU level, first through CapCpuLevel on fixed inputs, then
 * through DetectCpuLevel on the running machine and its environment.
 */
#include "framework/cpu_features.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qelmar {
namespace {

TEST(CpuFeatures, TheVariableCapsTheLevel)
{
    struct Case {
        CpuLevel cpu;
        const char* cap;
        CpuLevel want;
    };
    // The lower of the two levels wins: kAvx512 with avx gives kAvx, kAvx2 with avx512 stays
    // kAvx2. Null, empty or unknown text caps nothing, and matching is exact, so AVX2 and avx2
    // with a trailing space count as unknown.
    const Case cases[] = {
        {CpuLevel::kAvx512, nullptr, CpuLevel::kAvx512},   {CpuLevel::kAvx512, "scalar", CpuLevel::kScalar},
        {CpuLevel::kAvx512, "avx", CpuLevel::kAvx},        {CpuLevel::kAvx512, "avx2", CpuLevel::kAvx2},
        {CpuLevel::kAvx512, "avx512", CpuLevel::kAvx512},  {CpuLevel::kAvx2, "avx512", CpuLevel::kAvx2},
        {CpuLevel::kAvx, "avx2", CpuLevel::kAvx},          {CpuLevel::kScalar, "avx", CpuLevel::kScalar},
        {CpuLevel::kAvx512, "", CpuLevel::kAvx512},        {CpuLevel::kAvx512, "AVX2", CpuLevel::kAvx512},
        {CpuLevel::kAvx512, "avx2 ", CpuLevel::kAvx512},   {CpuLevel::kAvx2, "sse", CpuLevel::kAvx2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cap ? c.cap : "(unset)");
        EXPECT_EQ(CapCpuLevel(c.cpu, c.cap), c.want);
    }
}

// Run with QELMAR_CPU_LEVEL set (CTest does, at each level): the dispatch level obeys it.
TEST(CpuFeatures, DetectHonoursTheEnvironment)
{
    const char* cap = std::getenv("QELMAR_CPU_LEVEL");
    const CpuLevel level = DetectCpuLevel();
    // Capping a second time must change nothing; a level above the cap would come back lower and
    // fail.
    EXPECT_EQ(CapCpuLevel(level, cap), level);
    EXPECT_EQ(CpuHas(CpuLevel::kScalar), true);
    EXPECT_EQ(CpuHas(CpuLevel::kAvx2), level >= CpuLevel::kAvx2);
}

}  // namespace
}  // namespace qelmar
