// A controller double for the equalizer's view: normalized values, the edit protocol checked
// as it runs, meters and audition messages recorded.
#pragma once

#include "eq/view/eq_view_logic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qelmar::eq {

// The open list holds the ids whose gesture is running: beginEdit adds one, endEdit removes it,
// and sets and performs expect to find theirs there. Violations are reported with EXPECT, so the
// test runs on and can show later ones.
class EqFakePort : public EqPort {
public:
    EqFakePort()
    {
        for (uint32_t id = 0; id < kEqParamSlots; ++id)
            values[id] = EqDefaultNormalized(id);
    }

    double getParamNormalized(uint32_t id) override { return id < kEqParamSlots ? values[id] : 0.0; }
    void setParamNormalized(uint32_t id, double v) override
    {
        EXPECT_TRUE(isOpen(id)) << "set outside a gesture on " << id;
        EXPECT_TRUE(v >= 0.0 && v <= 1.0) << id << " " << v;
        if (id < kEqParamSlots)
            values[id] = v;
        // Counted even when the id is out of range and nothing was stored.
        ++sets;
    }
    void performEdit(uint32_t id, double v) override
    {
        EXPECT_TRUE(isOpen(id)) << "perform outside a gesture on " << id;
        // Records the id alone; values changes through setParamNormalized, not here.
        performs.push_back(id);
        (void)v;
    }
    void beginEdit(uint32_t id) override
    {
        EXPECT_FALSE(isOpen(id)) << "nested gesture on " << id;
        open.push_back(id);
        ++begins;
    }
    void endEdit(uint32_t id) override
    {
        const auto it = std::find(open.begin(), open.end(), id);
        EXPECT_NE(it, open.end()) << "end without begin on " << id;
        // Erasing the end iterator is undefined, so an unmatched end is reported but removes
        // nothing.
        if (it != open.end())
            open.erase(it);
        ++ends;
    }
    bool readMeters(MeterBlock& out) override
    {
        // Any sendEditorOpen call, true or false, ends this count; reads that return no block are
        // counted as well.
        if (editorOpens.empty())
            ++readsBeforeEditorOpen;
        // Reading does not clear the flag, so the same block is delivered again until the test
        // resets it.
        if (!meterFresh)
            return false;
        out = meters;
        return true;
    }
    void sendAudition(int32_t band) override { auditions.push_back(band); }
    void sendEditorOpen(bool open) override { editorOpens.push_back(open); }

    bool isOpen(uint32_t id) const { return std::find(open.begin(), open.end(), id) != open.end(); }
    // The counts are compared too, because an unmatched end leaves the list empty but still raises
    // ends.
    bool balanced() const { return open.empty() && begins == ends; }

    // Plain values.
    double freq(int b) const { return 20.0 * std::pow(1000.0, values[5 * b + 2]); }
    // Bands count from 0 with five slots each, so band 2's gain is values[13]; 0.5 there reads as
    // 0 dB.
    double gain(int b) const { return (2.0 * values[5 * b + 3] - 1.0) * 24.0; }
    double q(int b) const { return 0.1 * std::pow(180.0, values[5 * b + 4]); }
    int type(int b) const { return EqTypeFromNormalized(values[5 * b + 1]); }
    bool on(int b) const { return values[5 * b] > 0.5; }

    double values[kEqParamSlots];
    std::vector<uint32_t> open;
    std::vector<uint32_t> performs;
    std::vector<int32_t> auditions;
    std::vector<bool> editorOpens;
    int readsBeforeEditorOpen = 0;
    int begins = 0, ends = 0, sets = 0;
    MeterBlock meters = InitialMeterBlock();
    bool meterFresh = false;
};

}  // namespace qelmar::eq
