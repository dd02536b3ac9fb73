/*
 * Drives the maximizer's view logic without a window. A fake port keeps the parameter values and
 * logs each begin, set, perform and end, while the tests send presses, moves, wheel turns, keys
 * and ticks in design units and then compare the port, the model and the order of the log. The
 * gesture table at the end replays longer input sequences, some with a lost release, and checks
 * that each edit that was opened is also closed.
 */
#include "framework/presets/tests/temp_appdata.h"
#include "framework/ui/tests/gesture_check.h"
#include "maximizer/view/max_view_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace qelmar::maximizer {
namespace {

// Begin and end carry no value, so they are logged with 0.
struct Call {
    char op;  // 'b' begin, 's' setParamNormalized, 'p' performEdit, 'e' end
    uint32_t id;
    double value;
};

// setParamNormalized stores the value and performEdit just logs it, so what the logic reads back
// is what it last set.
class FakePort : public ParamPort {
public:
    FakePort()
    {
        for (int id = 0; id < kMaxParamCount; ++id)
            n[id] = MaxDefaultNormalized(id);
    }
    double n[kMaxParamCount];
    std::vector<Call> calls;

    double getParamNormalized(uint32_t id) override { return n[id]; }
    void setParamNormalized(uint32_t id, double v) override
    {
        n[id] = v;
        calls.push_back({'s', id, v});
    }
    void performEdit(uint32_t id, double v) override { calls.push_back({'p', id, v}); }
    void beginEdit(uint32_t id) override { calls.push_back({'b', id, 0}); }
    void endEdit(uint32_t id) override { calls.push_back({'e', id, 0}); }

    // Gives the log as letter and id, such as "b4 s4 p4 ". Each entry ends in a space, so an
    // expected string needs the last one too.
    std::string ops() const
    {
        std::string s;
        for (const auto& c : calls)
            s += c.op + std::to_string(c.id) + " ";
        return s;
    }
};

class MaxViewLogicTest : public TempAppData {
protected:
    // Knob centres and button points in design units.
    static double KnobX(int id) { return MaxKnobCentreX(id); }

    // Declared before the logic, which keeps its address: members are built in this order and
    // destroyed in reverse.
    FakePort port;
    MaxViewLogic logic{&port};
};

TEST(MaxHitTestTable, RegionsAndColumnEdges)
{
    // Points are taken from both sides of the edges. 929.6 is 1156 - 226.4 and still belongs to
    // column 0, while 929.59 falls to column 1. Left and top edges belong to a region, right and
    // bottom edges do not.
    struct {
        double x, y;
        MaxRegion region;
        int knob;
    } cases[] = {
        {560, 7, MaxRegion::PresetButton, -1},
        {717.9, 38.9, MaxRegion::PresetButton, -1},
        {718, 20, MaxRegion::None, -1},
        {730, 7, MaxRegion::TruePeakButton, -1},
        {880, 20, MaxRegion::None, -1},
        {1072, 38, MaxRegion::BypassButton, -1},
        {1156, 20, MaxRegion::None, -1},
        {830, 62, MaxRegion::MeterCaptions, -1},
        {1161.9, 79.9, MaxRegion::MeterCaptions, -1},
        {900, 80, MaxRegion::None, -1},
        {1155.9, 598, MaxRegion::Knob, 0},
        {929.6, 650, MaxRegion::Knob, 0},
        {929.59, 650, MaxRegion::Knob, 1},
        {703.2, 650, MaxRegion::Knob, 1},
        {703.19, 650, MaxRegion::Knob, 2},
        {476.8, 650, MaxRegion::Knob, 2},
        {476.79, 650, MaxRegion::Knob, 3},
        {250.4, 650, MaxRegion::Knob, 3},
        {250.39, 650, MaxRegion::Knob, 4},
        {24, 697.9, MaxRegion::Knob, 4},
        {23.9, 650, MaxRegion::None, -1},
        {1156, 650, MaxRegion::None, -1},
        {600, 597.9, MaxRegion::None, -1},
        {600, 698, MaxRegion::None, -1},
    };
    for (const auto& c : cases) {
        const MaxHit h = MaxHitTest(c.x, c.y);
        EXPECT_EQ(h.region, c.region) << c.x << "," << c.y;
        EXPECT_EQ(h.knob, c.knob) << c.x << "," << c.y;
    }
    // Ties the two functions together: the centre given for a column must hit that column's knob.
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(MaxHitTest(MaxKnobCentreX(r), 628).knob, r);
}

TEST_F(MaxViewLogicTest, PullReadsPlainValuesAndFlags)
{
    // The two flags lie on either side of the strict 0.5 limit, so 0.51 is on and 0.5 is off. NaN
    // is read as normalized 0, which for the input peak is -48 dB.
    port.n[kMaxRelease] = 1;
    port.n[kMaxBypass] = 0.51;
    port.n[kMaxTruePeak] = 0.5;
    port.n[kMaxInputPeak] = std::nan("");
    port.n[kMaxGain] = 2;  // out of range: clamped
    logic.pullFromController();
    EXPECT_DOUBLE_EQ(logic.model.values[kMaxRelease], 1000);
    EXPECT_DOUBLE_EQ(logic.model.values[kMaxGain], 24);
    EXPECT_DOUBLE_EQ(logic.model.values[kMaxInputPeak], -48);
    EXPECT_TRUE(logic.model.bypassOn);
    EXPECT_FALSE(logic.model.truePeakOn);
}

TEST_F(MaxViewLogicTest, DoubleClickResetsTheKnobAndEndsAtMouseUp)
{
    port.n[kMaxRelease] = 0.9;
    logic.mouseDown(KnobX(kMaxRelease), 640, 2);
    // The edit of id 4 has been written but not ended: its "e4" appears only after mouseUp.
    EXPECT_EQ(port.ops(), "b4 s4 p4 ");
    // The release default of 0.5 stands for 100 ms, not the middle of the plain range.
    EXPECT_DOUBLE_EQ(port.n[kMaxRelease], 0.5);
    EXPECT_NEAR(logic.model.values[kMaxRelease], 100, 1e-9);
    EXPECT_FALSE(logic.dragging);
    EXPECT_TRUE(logic.gestures.isOpen(kMaxRelease));
    logic.mouseMove(KnobX(kMaxRelease), 540, false);  // no drag after a double click
    EXPECT_DOUBLE_EQ(port.n[kMaxRelease], 0.5);
    logic.mouseUp();
    EXPECT_EQ(port.ops(), "b4 s4 p4 e4 ");
    EXPECT_FALSE(logic.gestures.any());
}

TEST_F(MaxViewLogicTest, DragSteps)
{
    // From 0.5, 40 units down take off 0.2 and 100 up add 0.5, which is 0.005 per unit; in fine
    // mode the same 100 add 0.08. Drags of 300 run into the ends of the range.
    struct {
        bool fine;
        double dy, expected;
    } cases[] = {{false, 100, 1.0}, {true, 100, 0.58}, {false, -40, 0.3}, {false, 300, 1.0}, {false, -300, 0.0}};
    for (const auto& c : cases) {
        port.n[kMaxWidth] = 0.5;
        port.calls.clear();
        logic.mouseDown(KnobX(kMaxWidth), 640, 1);
        EXPECT_TRUE(logic.dragging);
        // The first move stops halfway. If moves were added up instead of measured from the press,
        // the second one would end off the target. The 50 units sideways must make no difference.
        logic.mouseMove(KnobX(kMaxWidth) + 50, 640 - c.dy / 2, c.fine);
        const auto r = logic.mouseMove(KnobX(kMaxWidth) + 50, 640 - c.dy, c.fine);
        EXPECT_TRUE(r.handled && r.repaint);
        EXPECT_NEAR(port.n[kMaxWidth], c.expected, 1e-12) << c.dy << " fine " << c.fine;
        EXPECT_NEAR(logic.model.values[kMaxWidth], 200 * c.expected, 1e-9);
        logic.mouseUp();
        // Two moves give two set and perform pairs inside a single begin and end.
        EXPECT_EQ(port.ops(), "b2 s2 p2 s2 p2 e2 ");
    }
}

TEST_F(MaxViewLogicTest, ButtonsToggleAsOneEdit)
{
    logic.mouseDown(760, 20, 1);
    // Id 5 is true peak and id 6, further down, is bypass. The edit is already complete at the
    // press.
    EXPECT_EQ(port.ops(), "b5 s5 p5 e5 ");
    EXPECT_EQ(port.n[kMaxTruePeak], 0);
    EXPECT_FALSE(logic.model.truePeakOn);
    port.calls.clear();
    logic.mouseDown(1100, 20, 1);
    EXPECT_EQ(port.ops(), "b6 s6 p6 e6 ");
    EXPECT_TRUE(logic.model.bypassOn);
    port.calls.clear();
    logic.mouseUp();  // no edit left open
    EXPECT_TRUE(port.calls.empty());
    logic.mouseDown(1100, 20, 1);
    EXPECT_EQ(port.n[kMaxBypass], 0);
}

TEST_F(MaxViewLogicTest, WheelOverKnobsOnly)
{
    const double before = port.n[kMaxCeiling];
    auto r = logic.wheel(KnobX(kMaxCeiling), 650, 1);
    EXPECT_TRUE(r.handled);
    // One wheel unit is 0.03 normalized, which makes 0.36 dB on the ceiling's 12 dB range.
    EXPECT_NEAR(port.n[kMaxCeiling], before + 0.03, 1e-12);
    EXPECT_NEAR(logic.model.values[kMaxCeiling], -1 + 0.36, 1e-9);
    EXPECT_EQ(port.ops(), "b3 s3 p3 e3 ");
    port.calls.clear();
    // The bypass and true-peak buttons, the caption strip and the plot do not take the wheel, so
    // the port log has to stay empty.
    for (auto p : {std::pair{1100.0, 20.0}, {760.0, 20.0}, {900.0, 70.0}, {400.0, 300.0}}) {
        EXPECT_FALSE(logic.wheel(p.first, p.second, 1).handled);
    }
    EXPECT_TRUE(port.calls.empty());
    logic.wheel(KnobX(kMaxCeiling), 650, 10);  // clamped at the top
    EXPECT_EQ(port.n[kMaxCeiling], 1.0);
}

TEST_F(MaxViewLogicTest, TimerHistoriesAndHolds)
{
    // tick reads the meters from the port like any other parameter, so the dB values are converted
    // to normalized ones first.
    auto setMeters = [&](double gr, double in, double out) {
        port.n[kMaxGainReduction] = MaxPlainToNormalized(kMaxGainReduction, gr);
        port.n[kMaxInputPeak] = MaxPlainToNormalized(kMaxInputPeak, in);
        port.n[kMaxOutputPeak] = MaxPlainToNormalized(kMaxOutputPeak, out);
    };
    setMeters(6, -3, -1);
    logic.tick();
    EXPECT_NEAR(logic.model.reductionHold, 6, 1e-9);
    // Two ticks without reduction lower the falling hold by 0.15 each, from 6 to 5.7, while the
    // other three holds keep their highest reading.
    setMeters(0, -20, -30);
    logic.tick();
    logic.tick();
    EXPECT_NEAR(logic.model.reductionHold, 5.7, 1e-9);
    EXPECT_NEAR(logic.model.inputPeakHold, -3, 1e-9);
    EXPECT_NEAR(logic.model.outputPeakHold, -1, 1e-9);
    EXPECT_NEAR(logic.model.reductionMaxHold, 6, 1e-9);
    ASSERT_EQ(logic.model.inputHistory.size(), 3u);
    EXPECT_NEAR(logic.model.inputHistory[0], -3, 1e-5);
    EXPECT_NEAR(logic.model.outputHistory[2], -30, 1e-5);

    // a click on the caption strip resets the three holds; the falling hold keeps on
    logic.mouseDown(900, 70, 1);
    EXPECT_EQ(logic.model.inputPeakHold, -48);
    EXPECT_EQ(logic.model.outputPeakHold, -48);
    EXPECT_EQ(logic.model.reductionMaxHold, 0);
    EXPECT_NEAR(logic.model.reductionHold, 5.7, 1e-9);
    // Resetting the holds is a matter of the model alone and sends nothing to the port.
    EXPECT_TRUE(port.calls.empty());

    for (int i = 0; i < 300; ++i) {
        setMeters(0, -10 - i * 0.01, -12);
        logic.tick();
        EXPECT_LE(logic.model.inputHistory.size(), 220u);
    }
    EXPECT_EQ(logic.model.inputHistory.size(), 220u);
    EXPECT_EQ(logic.model.outputHistory.size(), 220u);
    // Of the 300 values pushed, the last 220 remain, indexes 80 to 299, and the three earlier
    // ticks are gone as well. The front is therefore -10.8 and the back -12.99.
    EXPECT_NEAR(logic.model.inputHistory.back(), -10 - 299 * 0.01, 1e-4);
    EXPECT_NEAR(logic.model.inputHistory.front(), -10 - 80 * 0.01, 1e-4);
    // The hold needs 38 ticks to fall from 5.7; after that the zero reduction stops it from going
    // negative.
    EXPECT_GE(logic.model.reductionHold, 0);
}

TEST_F(MaxViewLogicTest, PresetListScrollAndHover)
{
    PresetMenuState& m = logic.model.presetMenu;
    // The entries are put straight into the model, so scrolling and hovering are tested without a
    // preset store.
    for (int i = 0; i < 20; ++i)
        m.entries.push_back({"P" + std::to_string(i), i >= 4, ""});
    m.open = true;
    // 20 entries less the 14 in view leave 6 as the highest scroll, so ten steps of one row each
    // stop there.
    for (int i = 0; i < 10; ++i)
        EXPECT_TRUE(logic.wheel(600, 300, -1).handled);
    EXPECT_EQ(m.scroll, 6);
    logic.wheel(600, 300, 1);
    EXPECT_EQ(m.scroll, 5);
    for (int i = 0; i < 10; ++i)
        logic.wheel(600, 300, 1);
    EXPECT_EQ(m.scroll, 0);
    m.scroll = 6;

    // The hover is an entry index: at scroll 6 the row at y 45 is entry 6 and the next one, from y
    // 77, is entry 7. The save row comes after 14 entry rows and is reported as the entry count,
    // 20. The list ends at y 525, and x 559 and 810 are just outside it.
    struct {
        double x, y;
        int hover;
    } cases[] = {{600, 45, 6},   {809, 76.9, 6}, {600, 77, 7}, {600, 45 + 32 * 14 + 1, 20}, {600, 45 + 32 * 15, -1},
                 {810, 100, -1}, {559, 100, -1}};
    for (const auto& c : cases) {
        logic.mouseMove(c.x, c.y, false);
        EXPECT_EQ(m.hoverRow, c.hover) << c.x << "," << c.y;
    }
    // closed list: moves are not handled
    m.open = false;
    EXPECT_FALSE(logic.mouseMove(600, 100, false).handled);
}

TEST_F(MaxViewLogicTest, ClickOnAKnobClosesTheListAndStartsTheDrag)
{
    logic.buildPresets();
    EXPECT_EQ(logic.mouseDown(600, 20, 1).handled, true);
    ASSERT_TRUE(logic.model.presetMenu.open);
    logic.mouseDown(KnobX(kMaxGain), 640, 1);
    EXPECT_FALSE(logic.model.presetMenu.open);
    EXPECT_TRUE(logic.dragging);
    EXPECT_TRUE(logic.gestures.isOpen(kMaxGain));
    // Opening and closing the list sent nothing to the port, so the log holds just the begin of
    // the gain edit.
    EXPECT_EQ(port.ops(), "b0 ");
    // the button closes it again too
    logic.mouseUp();
    logic.mouseDown(600, 20, 1);
    logic.mouseDown(600, 20, 1);
    EXPECT_FALSE(logic.model.presetMenu.open);
}

TEST_F(MaxViewLogicTest, LoadSaveAndDeleteThroughTheList)
{
    logic.buildPresets();
    PresetMenuState& m = logic.model.presetMenu;
    ASSERT_EQ(m.entries.size(), 4u);
    logic.mouseDown(600, 20, 1);      // open
    // Rows start at y 45 and are 32 high, so 45 + 32 * i + 5 lies in row i.
    logic.mouseDown(600, 45 + 5, 1);  // row 0: the first factory preset
    EXPECT_FALSE(m.open);
    EXPECT_EQ(m.currentName, "قرآن");
    EXPECT_NEAR(port.n[kMaxGain], 1.5 / 24, 1e-12);
    EXPECT_NEAR(logic.model.values[kMaxRelease], 150, 1e-9);
    // Searched for rather than compared as a whole, because loading a preset writes other
    // parameters too.
    EXPECT_NE(port.ops().find("b0 s0 p0 e0 "), std::string::npos);

    // save three user presets by name, then one with an empty name
    for (const char* name : {"Alpha", "Beta", "Gamma", ""}) {
        logic.mouseDown(600, 20, 1);
        ASSERT_TRUE(m.open);
        // The save row comes after the last entry and moves down with each saved preset, so its y
        // follows the current count. With at most seven entries here, the list does not have to
        // scroll.
        const auto r = logic.mouseDown(600, 45 + 32.0 * static_cast<double>(m.entries.size()) + 3, 1);
        EXPECT_TRUE(r.takeFocus);
        ASSERT_TRUE(m.naming);
        for (const char* p = name; *p; ++p)
            EXPECT_TRUE(logic.key(MaxKey::Character, static_cast<unsigned char>(*p)).handled);
        EXPECT_TRUE(logic.key(MaxKey::Return, 0).handled);
        EXPECT_FALSE(m.open);
        EXPECT_FALSE(m.naming);
    }
    // Four factory presets and four saved ones; the save with the empty name was given a name of
    // its own.
    ASSERT_EQ(m.entries.size(), 8u);
    EXPECT_EQ(m.currentName, "My Preset 4");

    // factory rows have no delete mark: a click there loads
    logic.mouseDown(600, 20, 1);
    logic.mouseDown(800, 45 + 32 * 3 + 5, 1);
    EXPECT_EQ(m.currentName, "خام");
    EXPECT_FALSE(m.open);

    // delete the first user row by its mark; the list stays open
    logic.mouseDown(600, 20, 1);
    // A copy, since the delete changes the entries and a reference would not survive it.
    const std::string first = m.entries[4].name;
    logic.mouseDown(790, 45 + 32 * 4 + 5, 1);
    EXPECT_TRUE(m.open);
    ASSERT_EQ(m.entries.size(), 7u);
    for (const auto& e : m.entries)
        EXPECT_NE(e.name, first);
}

TEST_F(MaxViewLogicTest, NamingKeys)
{
    PresetMenuState& m = logic.model.presetMenu;
    EXPECT_FALSE(logic.key(MaxKey::Character, 'a').handled);  // not naming
    m.open = true;
    m.naming = true;
    // Line feed and delete are control characters, so they are refused as text.
    EXPECT_FALSE(logic.key(MaxKey::Character, 10).handled);
    EXPECT_FALSE(logic.key(MaxKey::Character, 127).handled);
    EXPECT_TRUE(logic.key(MaxKey::Character, 0x0642).handled);  // two UTF-8 bytes
    EXPECT_EQ(m.typedName, "\xD9\x82");
    // A single Back removes both bytes, so it works on whole characters and leaves no half of one
    // behind.
    EXPECT_TRUE(logic.key(MaxKey::Back, 0).handled);
    EXPECT_EQ(m.typedName, "");
    EXPECT_TRUE(logic.key(MaxKey::Back, 0).handled);  // nothing left: still handled

    // The limit is 60 bytes: 59 and one more are accepted, and the 61st is refused with the name
    // unchanged.
    for (int i = 0; i < 59; ++i)
        ASSERT_TRUE(logic.key(MaxKey::Character, 'a').handled);
    EXPECT_TRUE(logic.key(MaxKey::Character, 'b').handled);  // 60 bytes
    EXPECT_FALSE(logic.key(MaxKey::Character, 'c').handled);
    EXPECT_EQ(m.typedName.size(), 60u);

    // The first Escape drops the name but leaves the list open; the second has no naming to end
    // and is not handled.
    EXPECT_TRUE(logic.key(MaxKey::Escape, 0).handled);
    EXPECT_FALSE(m.naming);
    EXPECT_TRUE(m.typedName.empty());
    EXPECT_TRUE(m.open);
    EXPECT_FALSE(logic.key(MaxKey::Escape, 0).handled);
}

}  // namespace
}  // namespace qelmar::maximizer

namespace qelmar::maximizer {
namespace {

using test::CountingPort;
using test::GestureCase;

// Normalized defaults indexed by parameter id, the starting values for the counting port.
std::vector<double> MaxDefaults()
{
    std::vector<double> v(kMaxParamCount);
    for (int id = 0; id < kMaxParamCount; ++id)
        v[static_cast<size_t>(id)] = MaxDefaultNormalized(id);
    return v;
}

class MaxGestureTable : public TempAppData {};

// Every sequence leaves each id with as many endEdit as beginEdit and never nests one.
TEST_F(MaxGestureTable, EveryGestureCloses)
{
    using namespace test;
    const double gx = MaxKnobCentreX(kMaxGain), wx = MaxKnobCentreX(kMaxWidth);
    // (600, 20) is on the preset button, and y 55 is in the first row of the list, which starts at
    // 45.
    const GestureStep presetButton = Press(600, 20), firstRow = Press(600, 45 + 10);
    // Where a release is lost, the next press has to end the open edit, so these cases depend on
    // closeEdits at the start of mouseDown. After ViewRemoved a move and a release still arrive
    // and may not open anything. In the last case, y 45 + 32 * 4 + 10 is the save row below the
    // four factory presets.
    const GestureCase cases[] = {
        {"press-drag-release", {Press(gx, 650), DragTo(gx, 610), DragTo(gx, 570), Release()}},
        {"lost release, press elsewhere",
         {Press(gx, 650), DragTo(gx, 600), Press(wx, 650), DragTo(wx, 620), Press(1100, 20), presetButton, presetButton,
          Press(300, 300)}},
        {"lost release, same knob again",
         {Press(gx, 650), DragTo(gx, 600), Press(gx, 650), DragTo(gx, 640), Release()}},
        {"double click held, press elsewhere", {DoublePress(gx, 650), Press(wx, 650), Release()}},
        {"drag + wheel",
         {Press(gx, 650), DragTo(gx, 600), WheelAt(gx, 650, 1), WheelAt(wx, 650, -1), DragTo(gx, 590), Release(),
          DoublePress(gx, 650), WheelAt(gx, 650, 1), Release()}},
        {"drag then view removed", {Press(gx, 650), DragTo(gx, 600), ViewRemoved(), DragTo(gx, 500), Release()}},
        {"preset load during a drag", {Press(gx, 650), DragTo(gx, 600), presetButton, firstRow, Release()}},
        {"key entry during a drag",
         {Press(gx, 650), DragTo(gx, 600), Type(ViewKey::Left), Type(ViewKey::Delete), Type(ViewKey::Tab), presetButton,
          Press(600, 45 + 32 * 4 + 10), Type(ViewKey::Character, 'a'), Type(ViewKey::Back),
          Type(ViewKey::Character, 'b'), Type(ViewKey::Return), Release()}},
    };
    ExpectGesturesBalanced<MaxViewLogic>(cases, MaxDefaults(), kMaxGain);
}

// After a lost release, the preset list and the hover over it leave the dragged knob alone.
TEST_F(MaxGestureTable, PressOnThePresetButtonEndsADrag)
{
    using namespace test;
    const double gx = MaxKnobCentreX(kMaxGain);
    CountingPort port(MaxDefaults());
    MaxViewLogic logic(&port);
    logic.buildPresets();
    RunSteps(logic, {Press(gx, 650), DragTo(gx, 600), Press(600, 20)});
    // Taken after the press on the button, so a later difference can only come from the moves over
    // the list.
    const double held = port.values[kMaxGain];
    RunSteps(logic, {DragTo(600, 100), DragTo(600, 60)});
    EXPECT_EQ(port.values[kMaxGain], held);
    // The press on the button ended the gain edit, and the moves after it opened no other.
    EXPECT_EQ(port.ends[kMaxGain], 1);
    port.expectBalanced("preset button");
}

}  // namespace
}  // namespace qelmar::maximizer
