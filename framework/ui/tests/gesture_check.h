// A parameter port for view tests that counts begin, perform and end per id and records
// every way the edits can go wrong: a begin on an open id, an end or a perform outside one.
#pragma once

#include "framework/ui/param_port.h"
#include "framework/ui/view_events.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace qelmar::test {

class CountingPort : public virtual ParamPort {
public:
    explicit CountingPort(std::vector<double> initial) : values(std::move(initial)) {}

    std::vector<double> values;
    std::map<uint32_t, int> begins, performs, ends;
    std::set<uint32_t> open;
    int nested = 0, strayEnds = 0, strayPerforms = 0;

    double getParamNormalized(uint32_t id) override { return id < values.size() ? values[id] : 0.0; }
    void setParamNormalized(uint32_t id, double v) override
    {
        if (id < values.size())
            values[id] = v;
    }
    void performEdit(uint32_t id, double) override
    {
        ++performs[id];
        strayPerforms += open.count(id) == 0;
    }
    void beginEdit(uint32_t id) override
    {
        ++begins[id];
        nested += !open.insert(id).second;
    }
    void endEdit(uint32_t id) override
    {
        ++ends[id];
        strayEnds += open.erase(id) == 0;
    }

    int totalPerforms() const
    {
        int n = 0;
        for (const auto& p : performs)
            n += p.second;
        return n;
    }

    // Every begin matched by one end, nothing nested, nothing outside a gesture, nothing open.
    void expectBalanced(const std::string& what) const
    {
        SCOPED_TRACE(what);
        EXPECT_EQ(nested, 0);
        EXPECT_EQ(strayEnds, 0);
        EXPECT_EQ(strayPerforms, 0);
        EXPECT_TRUE(open.empty());
        for (const auto& b : begins) {
            const auto e = ends.find(b.first);
            EXPECT_EQ(b.second, e == ends.end() ? 0 : e->second) << "id " << b.first;
        }
        for (const auto& e : ends)
            EXPECT_TRUE(begins.count(e.first)) << "id " << e.first;
    }
};

// One user action on a view's logic, in design units.
struct GestureStep {
    enum Op { Down, DoubleDown, Move, Up, Wheel, Key, Removed } op;
    double x = 0, y = 0;
    double dy = 0;                     // Wheel
    ViewKey key = ViewKey::Character;  // Key
    uint32_t character = 0;
};

inline GestureStep Press(double x, double y)
{
    return {GestureStep::Down, x, y};
}
inline GestureStep DoublePress(double x, double y)
{
    return {GestureStep::DoubleDown, x, y};
}
inline GestureStep DragTo(double x, double y)
{
    return {GestureStep::Move, x, y};
}
inline GestureStep Release()
{
    return {GestureStep::Up};
}
inline GestureStep WheelAt(double x, double y, double dy)
{
    return {GestureStep::Wheel, x, y, dy};
}
inline GestureStep Type(ViewKey key, uint32_t character = 0)
{
    return {GestureStep::Key, 0, 0, 0, key, character};
}
inline GestureStep ViewRemoved()
{
    return {GestureStep::Removed};
}

// Runs the steps on any view logic with the shared event methods and closeEdits.
template <class Logic>
void RunSteps(Logic& logic, const std::vector<GestureStep>& steps)
{
    for (const GestureStep& s : steps) {
        switch (s.op) {
        case GestureStep::Down:
            logic.mouseDown(s.x, s.y, 1);
            break;
        case GestureStep::DoubleDown:
            logic.mouseDown(s.x, s.y, 2);
            break;
        case GestureStep::Move:
            logic.mouseMove(s.x, s.y, false);
            break;
        case GestureStep::Up:
            logic.mouseUp();
            break;
        case GestureStep::Wheel:
            logic.wheel(s.x, s.y, s.dy);
            break;
        case GestureStep::Key:
            logic.key(s.key, s.character);
            break;
        case GestureStep::Removed:
            logic.closeEdits();
            break;
        }
    }
}

struct GestureCase {
    const char* name;
    std::vector<GestureStep> steps;
};

// Each case on a fresh logic (presets built, controller read) over a counting port: the edits
// stay balanced, the dragged id was edited and no gesture is left open.
template <class Logic, class Cases>
void ExpectGesturesBalanced(const Cases& cases, const std::vector<double>& defaults, uint32_t draggedId)
{
    for (const GestureCase& c : cases) {
        CountingPort port(defaults);
        Logic logic(&port);
        logic.buildPresets();
        logic.pullFromController();
        RunSteps(logic, c.steps);
        port.expectBalanced(c.name);
        EXPECT_GE(port.begins[draggedId], 1) << c.name;
        EXPECT_FALSE(logic.gestures.any()) << c.name;
    }
}

}  // namespace qelmar::test
