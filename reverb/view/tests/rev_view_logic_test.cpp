/*
 * Drives the reverb view's logic without a window: the tests call mouse, wheel, key and menu entry
 * points on RevViewLogic and then compare the port's values, the logged edit calls and the logic's
 * model. FakePort holds normalized values and a log of calls, while the model holds plain values
 * such as 100 for a normalized 1.0, so a test that writes the port directly changes the controller
 * without the logic being told. The later tests swap in CountingPort and scripted gestures to
 * check that begun edits are ended, whatever interrupts them. Rows, steps and ids are checked
 * through design coordinates such as 41 + 32 * row.
 */
#include "framework/presets/tests/temp_appdata.h"
#include "framework/ui/tests/gesture_check.h"
#include "reverb/view/rev_view_logic.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace qelmar::reverb {
namespace {

struct Call {
    char op;  // 'b' begin, 's' setParamNormalized, 'p' performEdit, 'e' end
    uint32_t id;
    double value;
};

// Keeps the latest value of each parameter and a log of the calls in order. Only
// setParamNormalized changes n; performEdit is logged and nothing more, so a value seen in n did
// not come from performEdit. Tests also write n directly, which leaves no log entry.
class FakePort : public ParamPort {
public:
    // The array has no initial values of its own, so it is filled here before the logic can read
    // it.
    FakePort() { RevDefaultNormalizedValues(n); }
    double n[kRevParamCount];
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

    int count(char op) const
    {
        int k = 0;
        // The comparison adds 1 for a match and 0 otherwise.
        for (const auto& c : calls)
            k += c.op == op;
        return k;
    }
};

// The port is declared before the logic because the logic is built from its address: members are
// constructed in declaration order and destroyed in reverse.
class RevViewLogicTest : public TempAppData {
protected:
    // An override replaces the base version, so the base must be called by hand, and it comes
    // first. The pull comes last, so each test starts with a model that matches the port's
    // defaults.
    void SetUp() override
    {
        TempAppData::SetUp();
        logic.buildPresets();
        logic.pullFromController();
    }
    std::filesystem::path userDefault() const { return folder("qelmar-reverb") / "_user_default.txt"; }

    FakePort port;
    RevViewLogic logic{&port};
};

// An id or index of -1 means that the hit carries none; only the style buttons give an index, 0 to
// 2. Neighbouring points pin down an edge: the SPACE knob is centred at (590, 122), and a point 78
// units below still hits it while one 79 units below does not. The first rows fix the order of
// tests, since the settings button must win where it overlaps a knob.
TEST(RevHitTestTable, RegionsInOrder)
{
    struct {
        double x, y;
        int kind, id, index;
    } cases[] = {
        {690, 30, kRevHitSettings, -1, -1},  // also inside the DECAY RATE circle
        {678, 9, kRevHitSettings, -1, -1},
        {698, 50, kRevHitKnob, kRevDecayRate, -1},
        {721, 44, kRevHitNone, -1, -1},
        {1082, 9, kRevHitToggle, kRevBypass, -1},
        {1148, 20, kRevHitNone, -1, -1},
        {1050, 50, kRevHitFreeze, kRevFreeze, -1},
        {900, 50, kRevHitAutoGate, kRevAutoGateOn, -1},
        {1130, 160, kRevHitSwitch, kRevLockMix, -1},
        {40, 670, kRevHitSwitch, kRevViewMode, -1},
        {300, 689, kRevHitSwitch, kRevViewMode, -1},
        {160, 670, kRevHitNone, -1, -1},
        {1100, 220, kRevHitSwitch, kRevRange30Db, -1},
        {1100, 670, kRevHitSwitch, kRevMidiLearn, -1},
        {176, 40, kRevHitStyle, kRevStyle, 0},
        {300, 63, kRevHitStyle, kRevStyle, 1},
        {457, 50, kRevHitStyle, kRevStyle, 2},
        {267, 50, kRevHitNone, -1, -1},
        {590, 122 + 78, kRevHitKnob, kRevSpace, -1},
        {590, 122 + 79, kRevHitNone, -1, -1},
        {70, 168, kRevHitKnob, kRevPredelay, -1},
        {165, 128, kRevHitKnob, kRevCharacter, -1},
        {260, 128, kRevHitKnob, kRevThickness, -1},
        {355, 128, kRevHitKnob, kRevDistance, -1},
        {800, 128, kRevHitKnob, kRevBrightness, -1},
        {895, 128, kRevHitKnob, kRevWidth, -1},
        {990, 128, kRevHitKnob, kRevDucking, -1},
        {1085, 128, kRevHitKnob, kRevMix, -1},
        {500, 400, kRevHitNone, -1, -1},
    };
    for (const auto& c : cases) {
        const RevHit h = RevHitTest(c.x, c.y);
        // The coordinates are printed with a failure because the rows have no names.
        EXPECT_EQ(h.kind, c.kind) << c.x << "," << c.y;
        EXPECT_EQ(h.id, c.id) << c.x << "," << c.y;
        EXPECT_EQ(h.index, c.index) << c.x << "," << c.y;
    }
}

TEST(RevUserDefaultReader, SkipsWhatItMustAndStopsAtJunk)
{
    struct {
        const char* text;
        int id;
        double want;
    } cases[] = {
        {"13 0.5\n", 13, 0.25},
        {"300 0.5\n", 3, 0.25},
        {"-1 0.5\n", 0, 0.25},
        {"7 1.5\n", 7, 1.0},
        {"7 -3\n", 7, 0.0},
        {"x 7 0.5\n7 0.9\n", 7, 0.25},
        {"7 0.1\n7 0.9\n", 7, 0.9},
        {"7 nan\n", 7, 0.25},
        {"94 1\n", 94, 1.0},
        {"225 1\n", 225, 0.25},
        {"5 0.4\nbad\n6 0.7\n", 6, 0.25},
        {"5 0.4\nbad\n6 0.7\n", 5, 0.4},
    };
    for (const auto& c : cases) {
        std::vector<double> v(kRevParamCount, 0.25);
        std::FILE* f = std::tmpfile();
        ASSERT_TRUE(f);
        std::fputs(c.text, f);
        // The position stands at the end after writing, and C requires a repositioning call
        // between writing and reading the same stream.
        std::rewind(f);
        ReadRevUserDefault(f, v);
        std::fclose(f);
        EXPECT_DOUBLE_EQ(v[static_cast<size_t>(c.id)], c.want) << c.text;
    }
}

TEST_F(RevViewLogicTest, SetParamClampsAndRecordsTheLearnTarget)
{
    const double learn = port.n[kRevLearnTarget];
    logic.setParam(kRevSpace, 1.7);
    EXPECT_EQ(port.n[kRevSpace], 1.0);
    EXPECT_EQ(port.n[kRevLearnTarget], learn);
    logic.setParam(0, 0.5);
    EXPECT_EQ(port.n[kRevLearnTarget], learn);
    logic.setParam(3, -0.2);
    EXPECT_EQ(port.n[3], 0.0);
    EXPECT_DOUBLE_EQ(port.n[kRevLearnTarget], 3.0 / 255);
    // The earlier 1.7 was clamped to 1.0, and the model shows that as the plain value 100.
    EXPECT_DOUBLE_EQ(logic.model.values[kRevSpace], 100);
    logic.setParam(kRevBypass, 1);
    EXPECT_TRUE(logic.model.bypassOn);
    EXPECT_DOUBLE_EQ(port.n[kRevLearnTarget], 12.0 / 255);
    // NaN compares false with both limits, so a clamp made of plain comparisons could let it
    // through; here it must end up as 0.
    logic.setParam(kRevSpace, std::nan(""));
    EXPECT_EQ(port.n[kRevSpace], 0.0);
}

// Each editable id gets its own begin and end around the change. A vector of the wrong length,
// here 226 values, is refused as a whole before the first call, so no half-applied state can
// arise.
TEST_F(RevViewLogicTest, ApplyBracketsEveryEditableIdOnly)
{
    std::vector<double> set(kRevParamCount, 0.75);
    port.calls.clear();
    logic.applyNormalizedValues(std::vector<double>(226, 0.5));
    EXPECT_TRUE(port.calls.empty());
    logic.applyNormalizedValues(set);
    EXPECT_EQ(port.count('b'), 94);
    EXPECT_EQ(port.count('e'), 94);
    EXPECT_EQ(port.count('s'), 94);
    for (const auto& c : port.calls)
        EXPECT_TRUE(RevIsEditable(static_cast<int>(c.id))) << c.id;
    // The first id takes calls 0 to 3: begin, two calls that carry the value, then end. Its edit
    // is closed before the next id's begins.
    EXPECT_EQ(port.calls[0].op, 'b');
    EXPECT_EQ(port.calls[3].op, 'e');
    // The meter is no editable id, so the 0.75 given for it is dropped and it keeps its default.
    EXPECT_DOUBLE_EQ(port.n[kRevTail], RevDefaultNormalized(kRevTail));
    EXPECT_TRUE(logic.model.bypassOn);
}

TEST_F(RevViewLogicTest, SetAsDefaultWritesWhatANewInstanceStartsFrom)
{
    // SET AS DEFAULT writes 94 lines of "%d %.9f\n" in id order
    port.n[7] = 0.3;
    port.calls.clear();
    logic.runMenuCommand(kRevSetDefault);
    // Saving the default only reads the controller; it must not look like an edit to the host.
    EXPECT_TRUE(port.calls.empty());
    std::vector<double> start;
    ASSERT_TRUE(RevStartingValues(start));
    EXPECT_DOUBLE_EQ(start[7], 0.3);
    EXPECT_DOUBLE_EQ(start[kRevTail], RevDefaultNormalized(kRevTail));
    const std::string text = Slurp(userDefault());
    int lines = 0;
    for (char ch : text)
        lines += ch == '\n';
    // The count fits ids 0 to 94 with the meter 13 left out: 95 - 1 = 94.
    EXPECT_EQ(lines, 94);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    // Searching backwards from position 0 can only match at the very start, so this is a "starts
    // with" test. The first line needs it because no newline stands before it, unlike the lines
    // searched for below.
    EXPECT_EQ(text.rfind("0 ", 0), 0u);
    EXPECT_NE(text.find("\n7 0.300000000\n"), std::string::npos);
    EXPECT_EQ(text.find("\n13 "), std::string::npos);
    EXPECT_NE(text.find("\n94 "), std::string::npos);
}

// Copy and paste use one stored set, A / B uses two snapshots and a slot number. Each A / B
// command stores the present values in the current slot, switches to the other and loads it if it
// was filled.
TEST_F(RevViewLogicTest, CopyPasteCompareAndReset)
{
    port.calls.clear();
    logic.runMenuCommand(kRevPaste);  // nothing copied
    EXPECT_TRUE(port.calls.empty());

    port.n[kRevSpace] = 0.9;
    logic.runMenuCommand(kRevCopy);
    // Moved away from the copied 0.9, so that the paste has something to restore.
    port.n[kRevSpace] = 0.1;
    logic.runMenuCommand(kRevPaste);
    EXPECT_DOUBLE_EQ(port.n[kRevSpace], 0.9);

    // A / B: the first use stores A only
    port.calls.clear();
    logic.runMenuCommand(kRevCompareAB);
    EXPECT_TRUE(port.calls.empty());
    EXPECT_EQ(logic.abSlot, 1u);
    port.n[kRevSpace] = 0.2;  // B's edit
    // Stores 0.2 as B and loads A, which brings back 0.9 and slot 0. The next use stores 0.9 as A
    // and loads B, which brings back 0.2.
    logic.runMenuCommand(kRevCompareAB);
    EXPECT_DOUBLE_EQ(port.n[kRevSpace], 0.9);
    EXPECT_EQ(logic.abSlot, 0u);
    logic.runMenuCommand(kRevCompareAB);
    EXPECT_DOUBLE_EQ(port.n[kRevSpace], 0.2);

    port.n[kRevBypass] = 1;
    port.n[kRevTail] = 0.7;  // meter: untouched by reset
    logic.runMenuCommand(kRevResetAll);
    EXPECT_DOUBLE_EQ(port.n[kRevSpace], RevDefaultNormalized(kRevSpace));
    EXPECT_EQ(port.n[kRevBypass], 0.0);
    EXPECT_EQ(port.n[kRevTail], 0.7);
    EXPECT_FALSE(logic.model.bypassOn);

    // a fresh view (the editor reopened) holds no copy and no snapshots
    RevViewLogic fresh(&port);
    port.calls.clear();
    fresh.runMenuCommand(kRevPaste);
    // With empty snapshots the first A / B only stores, so it sends no calls, just as a paste
    // without a copy sends none.
    fresh.runMenuCommand(kRevCompareAB);
    EXPECT_TRUE(port.calls.empty());
}

// Menu rows start at y = 43 and are 30 high. At y = 150 the row is (150 - 43) / 30 = 3.57, so 3,
// and at y = 50 it is 0, COPY SETTINGS. An x of 911 lies outside the menu, which gives a hover of
// -1.
TEST_F(RevViewLogicTest, SettingsMenuOpensHoversAndRunsOneCommand)
{
    auto down = logic.mouseDown(690, 20, 1);
    EXPECT_TRUE(down.handled);
    EXPECT_TRUE(logic.model.menuOpen);
    EXPECT_EQ(port.count('b'), 0);  // the DECAY RATE knob under it is not touched
    logic.mouseMove(700, 150, false);
    EXPECT_EQ(logic.model.menuHover, 3);
    logic.mouseMove(911, 150, false);
    EXPECT_EQ(logic.model.menuHover, -1);
    port.n[kRevSpace] = 0.8;
    logic.mouseDown(700, 50, 1);  // COPY SETTINGS
    EXPECT_FALSE(logic.model.menuOpen);
    EXPECT_TRUE(logic.copyValid);
    // a click outside the items only closes it
    logic.mouseDown(690, 20, 1);
    logic.mouseDown(300, 400, 1);
    EXPECT_FALSE(logic.model.menuOpen);
    EXPECT_EQ(logic.lastHit.kind, kRevHitNone);
}

// A plain drag covers the whole range in 200 units, 0.005 a unit, and moving up raises the value.
// With the fine flag set a unit counts 0.0008, so 625 units give 0.5.
TEST_F(RevViewLogicTest, KnobDragDoubleClickAndWheel)
{
    port.n[kRevSpace] = 0;
    logic.mouseDown(590, 122, 1);
    EXPECT_TRUE(logic.dragging);
    logic.mouseMove(590, 122 - 200, false);
    EXPECT_DOUBLE_EQ(port.n[kRevSpace], 1.0);
    // Moving back to 100 units above the press point gives 100 * 0.005 = 0.5.
    logic.mouseMove(590, 122 - 100, false);
    EXPECT_NEAR(port.n[kRevSpace], 0.5, 1e-12);
    logic.mouseUp();
    EXPECT_EQ(port.calls.back().op, 'e');
    EXPECT_FALSE(logic.gestures.any());

    port.n[kRevSpace] = 0;
    logic.mouseDown(590, 122, 1);
    logic.mouseMove(590, 122 - 625, true);
    EXPECT_NEAR(port.n[kRevSpace], 0.5, 1e-12);
    logic.mouseUp();

    const double learn = port.n[kRevLearnTarget];
    // A double click loads the default, plain 50 for SPACE, but keeps the edit open until the
    // button is released. SPACE again leaves the learn target alone, while PREDELAY, id 2, sets
    // it.
    logic.mouseDown(590, 122, 2);
    EXPECT_DOUBLE_EQ(logic.model.values[kRevSpace], 50);
    EXPECT_EQ(port.n[kRevLearnTarget], learn);
    EXPECT_TRUE(logic.gestures.isOpen(kRevSpace));
    logic.mouseUp();
    port.n[kRevPredelay] = 0.9;
    logic.mouseDown(70, 128, 2);
    EXPECT_NEAR(logic.model.values[kRevPredelay], 20, 1e-9);
    EXPECT_DOUBLE_EQ(port.n[kRevLearnTarget], 2.0 / 255);
    logic.mouseUp();

    port.calls.clear();
    const double before = port.n[kRevMix];
    EXPECT_TRUE(logic.wheel(1085, 128, 2).handled);
    // One wheel step is 0.03, so 2 steps add 0.06. The wheel has no release to wait for, so it
    // must begin and end its edit within the one call.
    EXPECT_NEAR(port.n[kRevMix], before + 0.06, 1e-12);
    EXPECT_EQ(port.calls.front().op, 'b');
    EXPECT_EQ(port.calls.back().op, 'e');
    EXPECT_FALSE(logic.wheel(1100, 20, 1).handled);  // bypass ignores the wheel
}

// No release is sent between these presses. A toggle, tab or style button therefore has to finish
// its edit within the press itself, which the last check confirms.
TEST_F(RevViewLogicTest, TogglesAndSwitches)
{
    logic.mouseDown(1100, 20, 1);
    EXPECT_TRUE(logic.model.bypassOn);
    EXPECT_DOUBLE_EQ(port.n[kRevLearnTarget], 12.0 / 255);
    logic.mouseDown(1100, 20, 1);
    EXPECT_FALSE(logic.model.bypassOn);

    logic.mouseDown(200, 670, 1);  // REVERB + POST tab
    EXPECT_EQ(port.n[kRevViewMode], 1.0);
    logic.mouseDown(200, 670, 1);  // the active tab stays active
    EXPECT_EQ(port.n[kRevViewMode], 1.0);
    logic.mouseDown(60, 670, 1);
    EXPECT_EQ(port.n[kRevViewMode], 0.0);
    logic.mouseDown(400, 50, 1);  // PLATE
    // The style button at x = 400 has index 2, and the index is the plain value that is set.
    EXPECT_DOUBLE_EQ(logic.model.values[kRevStyle], 2);
    logic.mouseDown(1050, 50, 1);
    EXPECT_EQ(port.n[kRevFreeze], 1.0);
    EXPECT_FALSE(logic.gestures.any());
}

// List rows start at y = 41 and are 32 high, and the row after the last entry is the save row.
// With 4 entries y = 41 + 32 * 4 + 5 gives row 4, the save row, and y = 20 lies above the list and
// gives -1.
TEST_F(RevViewLogicTest, PresetListRowsScrollAndClicks)
{
    PresetMenuState& m = logic.model.presetMenu;
    ASSERT_EQ(m.entries.size(), 4u);
    EXPECT_EQ(m.entries[1].name, "نشيد");
    logic.mouseDown(500, 20, 1);
    ASSERT_TRUE(m.open);
    logic.wheel(0, 0, -1);
    EXPECT_EQ(m.scroll, 0);  // 4 entries: nothing to scroll
    logic.mouseMove(500, 41 + 32 * 4 + 5, false);
    EXPECT_EQ(m.hoverRow, 4);  // the save row
    logic.mouseMove(500, 20, false);
    EXPECT_EQ(m.hoverRow, -1);

    // load "نشيد": the list closes and the values follow
    logic.mouseDown(500, 41 + 32 + 5, 1);
    EXPECT_FALSE(m.open);
    EXPECT_EQ(m.currentName, "نشيد");
    EXPECT_NEAR(logic.model.values[kRevSize], 18, 1e-9);
    EXPECT_NEAR(logic.model.values[kRevWet], 20, 1e-9);

    // with 20 entries: 15 rows of entries; scrolled to the end the 15th row is the save row
    m.entries.resize(20, PresetEntry{"x", false, ""});
    m.open = true;
    EXPECT_EQ(RevPresetListIndexAt(m, 500, 41 + 32 * 14 + 1), 14);
    // 20 entries and the save row make 21 rows, of which 15 show, so scrolling stops at 21 - 15 =
    // 6 however often the wheel turns. The last visible row is then 14 + 6 = 20, one past the last
    // entry.
    for (int i = 0; i < 10; ++i)
        logic.wheel(500, 300, -1);
    EXPECT_EQ(m.scroll, 6);
    EXPECT_EQ(RevPresetListIndexAt(m, 500, 41 + 32 * 14 + 1), 20);
    logic.wheel(500, 300, 1);
    EXPECT_EQ(m.scroll, 5);
    logic.wheel(500, 300, 0);  // zero counts as a step down
    EXPECT_EQ(m.scroll, 6);

    // the settings button opens the menu and leaves the list open
    logic.mouseDown(690, 20, 1);
    EXPECT_TRUE(logic.model.menuOpen);
    EXPECT_TRUE(m.open);
    // While the settings menu is open a press is spent on closing it, so this one clears the way
    // for the knob press that follows.
    logic.mouseDown(0, 0, 1);

    // a click on a knob beside the list closes the list and starts the drag
    logic.mouseDown(800, 128, 1);
    EXPECT_FALSE(m.open);
    EXPECT_TRUE(logic.dragging);
    logic.mouseUp();
}

// Keys are taken only while a name is being typed, and control codes such as 31 and 127 are
// refused even then, so the host can still use them.
TEST_F(RevViewLogicTest, NamingTypingAndSaving)
{
    PresetMenuState& m = logic.model.presetMenu;
    EXPECT_FALSE(logic.key(RevKey::Character, 'a').handled);
    logic.mouseDown(500, 20, 1);
    auto save = logic.mouseDown(500, 41 + 32 * 4 + 5, 1);
    EXPECT_TRUE(save.takeFocus);
    ASSERT_TRUE(m.naming);
    EXPECT_FALSE(logic.key(RevKey::Character, 31).handled);
    EXPECT_FALSE(logic.key(RevKey::Character, 127).handled);
    logic.key(RevKey::Character, 'H');
    logic.key(RevKey::Character, 0x0628);  // Arabic letter: two bytes
    // UTF-8 needs one byte for H and two for the Arabic letter, 3 in all; Backspace has to remove
    // both bytes of the letter or the name would no longer be valid text.
    EXPECT_EQ(m.typedName.size(), 3u);
    logic.key(RevKey::Back, 0);
    EXPECT_EQ(m.typedName, "H");  // one Backspace removes the whole letter
    logic.key(RevKey::Back, 0);
    // One Backspace more than there are letters: on an empty name it does nothing.
    logic.key(RevKey::Back, 0);
    EXPECT_EQ(m.typedName, "");
    logic.key(RevKey::Escape, 0);
    EXPECT_FALSE(m.naming);
    EXPECT_TRUE(m.open);

    // Return with an empty name and two user presets saves "My Preset 3"
    m.entries.push_back({"Hall A", true, "a"});
    m.entries.push_back({"Hall B", true, "b"});
    m.open = true;
    m.naming = true;
    // The number is the count of user presets plus one, 2 + 1 = 3; the four built-in entries are
    // not counted.
    logic.key(RevKey::Return, 0);
    EXPECT_FALSE(m.open);
    EXPECT_FALSE(m.naming);
    EXPECT_EQ(m.currentName, "My Preset 3");
}

}  // namespace
}  // namespace qelmar::reverb

namespace qelmar::reverb {
namespace {

using test::CountingPort;
using test::GestureCase;

std::vector<double> RevDefaults()
{
    // Sized before the fill, because the defaults are written through a plain pointer that cannot
    // grow the vector.
    std::vector<double> v(kRevParamCount);
    RevDefaultNormalizedValues(v.data());
    return v;
}

class RevOpenings : public TempAppData {
protected:
    // The ids are out of order on purpose of the check: 12 is bypass, 3 an ordinary parameter and
    // 13 a meter, whose line must have no effect.
    void putUserDefault() { Put(folder("qelmar-reverb") / "_user_default.txt", "12 1.0\n3 0.75\n13 1\n"); }
};

// A new instance starts from the defaults with the user default file read over them.
TEST_F(RevOpenings, StartingValuesAreTheDefaultsUnderTheUserDefault)
{
    const std::vector<double> defaults = RevDefaults();
    std::vector<double> start;
    // False says that no user default file was read, yet the vector is still filled with the
    // defaults and can be used.
    EXPECT_FALSE(RevStartingValues(start));
    EXPECT_EQ(start, defaults);

    putUserDefault();
    EXPECT_TRUE(RevStartingValues(start));
    std::vector<double> want = defaults;
    want[kRevBypass] = 1.0;
    want[3] = 0.75;  // id 13 is a meter: skipped
    EXPECT_EQ(start, want);
}

// Opening, ticking and closing the editor twice on a restored project, with a user default
// file present, changes no parameter and makes no edit.
TEST_F(RevOpenings, OpeningARestoredProjectChangesNothing)
{
    putUserDefault();
    std::vector<double> restored = RevDefaults();
    // These values differ from the user default's 0.75 and 1.0, so if opening the editor applied
    // that file the comparison at the end would show it.
    restored[3] = 0.2;
    restored[kRevBypass] = 0;
    CountingPort port(restored);
    for (int round = 0; round < 2; ++round) {
        // Built anew in each round, like an editor that is closed and opened again, while the port
        // keeps its state across both.
        RevViewLogic logic(&port);
        logic.prepare();
        for (int i = 0; i < 3; ++i)
            logic.tick();
        logic.closeEdits();
    }
    EXPECT_EQ(port.values, restored);
    EXPECT_TRUE(port.begins.empty());
    EXPECT_EQ(port.totalPerforms(), 0);
}

class RevGestureTable : public TempAppData {};

// Each row is a sequence in which a drag may be cut short by a lost release, another control, the
// wheel, a menu, typing or removal of the view. Edits must balance for all ids afterwards.
TEST_F(RevGestureTable, EveryGestureCloses)
{
    using namespace test;
    const GestureStep predelay = Press(70, 128), mix = Press(1085, 128), presetButton = Press(500, 20);
    // The offsets pick rows: 43 + 30 * kRevResetAll + 10 is 10 units into that menu row, 41 + 10
    // is the first preset, and 41 + 32 * 4 + 10 is the save row as long as the list has four
    // entries.
    const GestureCase cases[] = {
        {"press-drag-release", {predelay, DragTo(70, 100), DragTo(70, 60), Release()}},
        {"lost release, press elsewhere",
         {predelay, DragTo(70, 100), mix, DragTo(1085, 110), Press(1100, 20), Press(1050, 50), Press(300, 50),
          Press(100, 670), presetButton, presetButton, Press(500, 400)}},
        {"lost release, same knob again", {predelay, DragTo(70, 100), predelay, DragTo(70, 120), Release()}},
        {"double click held, press elsewhere", {DoublePress(70, 128), mix, Release()}},
        {"drag + wheel",
         {predelay, DragTo(70, 100), WheelAt(70, 128, 1), WheelAt(1085, 128, -1), DragTo(70, 90), Release(),
          DoublePress(70, 128), WheelAt(70, 128, 1), Release()}},
        {"drag then view removed", {predelay, DragTo(70, 100), ViewRemoved(), DragTo(70, 50), Release()}},
        {"settings command during a drag",
         {predelay, DragTo(70, 100), Press(690, 20), Press(700, 43 + 30 * kRevResetAll + 10), Release()}},
        {"preset load during a drag", {predelay, DragTo(70, 100), presetButton, Press(500, 41 + 10), Release()}},
        {"key entry during a drag",
         {predelay, DragTo(70, 100), Type(ViewKey::Left), Type(ViewKey::Delete), Type(ViewKey::Tab), presetButton,
          Press(500, 41 + 32 * 4 + 10), Type(ViewKey::Character, 'a'), Type(ViewKey::Back),
          Type(ViewKey::Character, 'b'), Type(ViewKey::Return), Release()}},
    };
    ExpectGesturesBalanced<RevViewLogic>(cases, RevDefaults(), kRevPredelay);
}

// Opening the preset list must end the knob's edit at once. The release never arrives here, so the
// later moves would still turn the knob if the drag had stayed alive.
TEST_F(RevGestureTable, PressOnThePresetButtonEndsADrag)
{
    using namespace test;
    CountingPort port(RevDefaults());
    RevViewLogic logic(&port);
    logic.buildPresets();
    RunSteps(logic, {Press(70, 128), DragTo(70, 100), Press(500, 20)});
    // Taken after the press, so that it holds the value the drag had reached.
    const double held = port.values[kRevPredelay];
    RunSteps(logic, {DragTo(500, 80), DragTo(500, 50)});
    EXPECT_EQ(port.values[kRevPredelay], held);
    EXPECT_EQ(port.ends[kRevPredelay], 1);
    port.expectBalanced("preset button");
}

}  // namespace
}  // namespace qelmar::reverb
