// Checks a plug-in's factory presets against its own parameter rows and keys.
#pragma once

#include "framework/presets/preset_store.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace qelmar {

// Meant to be called from a test body. rows must hold at least paramCount entries, because no row
// count is passed to check against.
inline void ExpectFactoryPresetsFit(const FactoryPresetTable& table, const char* pluginId, const ParamRow* rows,
                                    const char* const* keys, int32_t keyCount)
{
    EXPECT_STREQ(table.pluginId, pluginId);
    // Compares addresses, not text: the table must point at the shared name array itself.
    EXPECT_EQ(table.names, kFactoryPresetNames);
    EXPECT_EQ(table.count, kFactoryPresetCount);
    // Ends the function here, so the loops below never read keys past keyCount.
    ASSERT_LE(table.paramCount, keyCount);
    for (int32_t i = 0; i < table.paramCount; ++i)
        EXPECT_STREQ(table.keys[i], keys[i]);
    for (int32_t row = 0; row < table.count; ++row) {
        for (int32_t i = 0; i < table.paramCount; ++i) {
            const double v = table.values[row * table.paramCount + i];
            const ParamRow& r = rows[i];
            EXPECT_TRUE(v >= r.min && v <= r.max) << pluginId << " " << table.keys[i];
            // The tolerance grows with the value: about 1e-9 near zero, about 1.2e-5 at 12000.
            EXPECT_NEAR(RowToPlain(r, RowToNormalized(r, v)), v, 1e-9 * (1 + std::fabs(v)));
        }
    }
}

}  // namespace qelmar
