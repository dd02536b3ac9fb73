/*
 * Drives EqViewLogic with synthetic mouse, wheel, key and timer calls, without drawing anything,
 * and checks what reaches the controller side. The logic turns each input into parameter edits on
 * an EqFakePort, which holds normalized values and records begun edits, sets, open edits and
 * audition calls; the tests read these back, mostly in plain units. A value a test puts straight
 * into port.values plays the part of a change made by the host, and the model takes it over in
 * pullFromController() or tick(), so a test that needs it in the model pulls first. Positions are
 * in view units, bands count from 0, and -1 means no band. Many tests end with port.balanced(),
 * since a gesture left open or closed twice is as wrong as a wrong value.
 */
#include "eq/view/tests/eq_fake_port.h"
#include "framework/presets/preset_files.h"
#include "framework/presets/tests/temp_appdata.h"
#include "framework/ui/tests/gesture_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

namespace qelmar::eq {
namespace {

// Googletest builds a new fixture for each TEST_F, so each test starts from a newly opened view
// with the default bands, and nothing a test edits carries over to the next.
class EqViewLogicTest : public TempAppData {
protected:
    // The base class goes first because open() already fills the preset list, so the application
    // data folder has to be in place by then.
    void SetUp() override
    {
        TempAppData::SetUp();
        logic.open();
    }

    // A point on band b's handle.
    double hx(int b) { return EqFreqToX(logic.model.bands[b].freqHz); }
    // Takes the whole model, not just a gain, because the height depends on more than that: a low
    // cut's handle stays on the 0 dB line at y 276. Like hx(), it reads the current model, so the
    // result moves after a drag or a pull; a test that needs a fixed point stores it first.
    double hy(int b) { return EqGainToY(logic.model, b); }

    // Writes a complete preset by copying factory preset 3 and replacing one value. typeOfBand1 is
    // a plain type number, not a normalized one, and may be fractional to test rounding on load.
    // The ASSERT leaves just this helper when it fails, not the calling test.
    void writeUserPreset(const std::string& name, double typeOfBand1 = 0)
    {
        double v[kEqPresetValueCount];
        for (int i = 0; i < kEqPresetValueCount; ++i)
            v[i] = EqFactoryPresetValues(3)[i];
        // Index 1 is the type of the first band; index 0 is its on switch.
        v[1] = typeOfBand1;
        ASSERT_TRUE(WritePresetJson(kEqPluginId, name, EqPresetKeys(), v, kEqPresetValueCount));
    }

    // Declared before logic, which keeps a pointer to it: members are constructed in order and
    // destroyed in reverse, so the port outlives the view.
    EqFakePort port;
    EqViewLogic logic{&port};
};

TEST_F(EqViewLogicTest, OpenWritesNothingAndSendsAuditionOff)
{
    // Opening must only read. A write here would show up in a host as an edit the user did not
    // make.
    EXPECT_EQ(port.begins, 0);
    EXPECT_EQ(port.sets, 0);
    // Exactly one call, with -1 for no band, so an audition left on by an earlier editor ends when
    // a new one opens.
    ASSERT_EQ(port.auditions.size(), 1u);
    EXPECT_EQ(port.auditions[0], -1);
    // The controller hears of the editor before the meters are first read.
    EXPECT_EQ(port.editorOpens, std::vector<bool>{true});
    EXPECT_EQ(port.readsBeforeEditorOpen, 0);
    EXPECT_FALSE(logic.canUndo);
    EXPECT_FALSE(logic.canRedo);
    EXPECT_TRUE(logic.abIsA);
    EXPECT_EQ(logic.model.selectedBand, 2);
    // Set A, set B and the undo snapshot are all filled with the opening state; a different band
    // is sampled in each.
    EXPECT_NEAR(logic.setA.bands[2].freqHz, 250, 1e-6);
    EXPECT_NEAR(logic.setB.bands[6].freqHz, 10000, 1e-6);
    EXPECT_NEAR(logic.undoSnapshot.bands[0].freqHz, 30, 1e-6);
    // The port has not offered fresh meters yet, so the model must not claim to have any.
    EXPECT_FALSE(logic.model.metersValid);
    // The four factory presets. User presets follow them, which is why later tests find theirs
    // from index 4.
    EXPECT_EQ(logic.model.presetMenu.entries.size(), 4u);
    // Ticks with nothing new do not repaint.
    EXPECT_FALSE(logic.tick());
    EXPECT_FALSE(logic.tick());
}

TEST_F(EqViewLogicTest, CloseSendsAuditionOffAndEndsADrag)
{
    logic.mouseDown(hx(2), hy(2), 1);
    ASSERT_TRUE(logic.dragging);
    // The press alone opens the edits, before any movement, so closing now has something to end.
    EXPECT_FALSE(port.open.empty());
    logic.close();
    EXPECT_TRUE(port.balanced());
    EXPECT_EQ(port.auditions.back(), -1);
    // Told once of the close, however often it runs; a view never opened tells nothing.
    logic.close();
    EXPECT_EQ(port.editorOpens, (std::vector<bool>{true, false}));
    EqFakePort other;
    // The temporary is closed without open(); its port must not hear of a close with no matching
    // open.
    EqViewLogic(&other).close();
    EXPECT_TRUE(other.editorOpens.empty());
}

TEST_F(EqViewLogicTest, TimerRepaintsExactlyOnPaintedChanges)
{
    // Each row is a label and a captureless lambda, which converts to the plain function pointer.
    // The last spectrum bin has its own row because a comparison that stops early would miss it.
    struct Change {
        const char* what;
        void (*apply)(EqFakePort&);
    } changes[] = {
        {"freq", [](EqFakePort& p) { p.values[EqBandFreqId(3)] += 0.01; }},
        {"mute", [](EqFakePort& p) { p.values[EqMuteId(1)] = 1; }},
        {"solo", [](EqFakePort& p) { p.values[EqSoloId(4)] = 1; }},
        {"dyn on", [](EqFakePort& p) { p.values[EqDynOnId(2)] = 1; }},
        {"threshold", [](EqFakePort& p) { p.values[EqDynThresholdId(2)] = 0.2; }},
        {"release", [](EqFakePort& p) { p.values[EqDynReleaseId(7)] = 0.9; }},
        {"phase", [](EqFakePort& p) { p.values[kEqPhaseInvertId] = 1; }},
        {"auto gain", [](EqFakePort& p) { p.values[kEqAutoGainId] = 1; }},
        {"output", [](EqFakePort& p) { p.values[kEqOutputId] = 0.7; }},
        {"bypass", [](EqFakePort& p) { p.values[kEqBypassId] = 1; }},
        {"first meters", [](EqFakePort& p) { p.meterFresh = true; }},
        {"rms", [](EqFakePort& p) { p.meters.outputRmsDb = -20; }},
        {"dyn gain", [](EqFakePort& p) { p.meters.dynGainDb[5] = -3; }},
        {"last bin", [](EqFakePort& p) { p.meters.spectrumDb[479] = -40; }},
        {"rate", [](EqFakePort& p) { p.meters.sampleRate = 96000; }},
    };
    // The changes pile up on one port and are not undone. Order matters: the rows after "first
    // meters" alter just the meter data and rely on the flag that row sets.
    for (const Change& c : changes) {
        c.apply(port);
        EXPECT_TRUE(logic.tick()) << c.what;
        // The second tick shows that the first one took the change over; otherwise the view would
        // repaint on each timer call.
        EXPECT_FALSE(logic.tick()) << c.what;
    }
    // A NaN stays a change on every tick.
    port.meters.spectrumDb[10] = NAN;
    // NaN compares unequal even to itself, so comparing old and new meters finds a difference
    // again on the second tick.
    EXPECT_TRUE(logic.tick());
    EXPECT_TRUE(logic.tick());
    // Taking over controller changes must not echo them back as edits.
    EXPECT_EQ(port.begins, 0);
}

TEST_F(EqViewLogicTest, UndoRedoAndAB)
{
    // Undo after a drag restores the curve; a dynamics change after the press survives.
    logic.mouseDown(hx(2), hy(2), 1);
    // 20 units up at 0.35 dB per unit give the 7 dB checked below; 100 units to the right take the
    // band from 250 Hz to above 400 Hz.
    logic.mouseMove(hx(2) + 100, hy(2) - 20, false);
    logic.mouseUp();
    EXPECT_GT(port.freq(2), 400);
    EXPECT_NEAR(port.gain(2), 7, 1e-6);
    port.values[EqDynOnId(2)] = 1;
    // Brings the dynamics switch into the model after the snapshot was taken at the press. Undo
    // restores the band curve, so the switch must still be on afterwards.
    logic.pullFromController();
    EXPECT_TRUE(logic.canUndo);
    logic.undo();
    EXPECT_NEAR(port.freq(2), 250, 1e-6);
    EXPECT_NEAR(port.gain(2), 0, 1e-9);
    EXPECT_EQ(port.values[EqDynOnId(2)], 1);
    EXPECT_FALSE(logic.canUndo);
    EXPECT_TRUE(logic.canRedo);
    // A second undo does nothing; redo restores the edit.
    const int sets = port.sets;
    // There is a single undo step. With canUndo false the call returns without sending anything,
    // which the unchanged set count proves.
    logic.undo();
    EXPECT_EQ(port.sets, sets);
    logic.redo();
    EXPECT_GT(port.freq(2), 400);
    EXPECT_TRUE(logic.canUndo);
    EXPECT_FALSE(logic.canRedo);
    logic.redo();
    EXPECT_GT(port.freq(2), 400);
    // A new edit discards the redo.
    logic.undo();
    // The press above left band 2 selected, so the arrow key edits it. It also moves the band off
    // 250 Hz, so that sets A and B differ in the part below.
    logic.key(ViewKey::Right, 0);
    EXPECT_FALSE(logic.canRedo);

    // A/B: twice returns to the start; the set left behind holds the moment of switching.
    logic.canUndo = false;
    const double before = port.freq(2);
    // Set B still holds what open() stored. The values just left must be saved into set A before B
    // is applied, or the edit would be lost.
    logic.switchAB();  // to B: the opening state
    EXPECT_NEAR(port.freq(2), 250, 1e-6);
    EXPECT_NEAR(logic.setA.bands[2].freqHz, before, 1e-6);
    // An edit made while B is active. Without it, a switch that forgot to save B on leaving would
    // go unnoticed.
    logic.key(ViewKey::Left, 0);
    const double bFreq = port.freq(2);
    logic.canUndo = false;
    logic.switchAB();  // back to A
    EXPECT_NEAR(port.freq(2), before, 1e-6);
    EXPECT_NEAR(logic.setB.bands[2].freqHz, bFreq, 1e-6);
    // The flag was cleared right before the switch, so it shows that switching sets does not count
    // as an undoable edit.
    EXPECT_FALSE(logic.canUndo);
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, ResetsAndSnapshotEnds)
{
    // Gain runs from -24 to 24 dB over 0 to 1, so 0.9 is 19.2 dB and the 0.5 expected after the
    // reset is 0 dB.
    port.values[EqBandGainId(3)] = 0.9;
    port.values[EqBandOnId(7)] = 1;
    port.values[EqMuteId(3)] = 1;
    port.values[EqDynOnId(3)] = 1;
    port.values[kEqOutputId] = 0.9;
    logic.pullFromController();
    logic.reset();
    EXPECT_TRUE(logic.canUndo);
    EXPECT_DOUBLE_EQ(port.values[EqBandGainId(3)], 0.5);
    EXPECT_FALSE(port.on(7));
    EXPECT_DOUBLE_EQ(port.values[kEqOutputId], 0.5);
    // Mute and dynamics are outside what a reset covers, so the values set above have to survive
    // it.
    EXPECT_EQ(port.values[EqMuteId(3)], 1);
    EXPECT_EQ(port.values[EqDynOnId(3)], 1);

    // 0.1 and 20000 Hz are the ends of the Q and frequency ranges. Converting them must land on 0
    // and 1, with no rounding error that matters.
    EqSnapshot s = TakeEqSnapshot(logic.model);
    s.bands[0].q = 0.1;
    s.bands[0].freqHz = 20000;
    logic.applyBands(s);
    EXPECT_DOUBLE_EQ(port.values[EqBandQId(0)], 0);
    EXPECT_DOUBLE_EQ(port.values[EqBandFreqId(0)], 1);
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, ChipCycling)
{
    // Chips are indexed by type group, not by type: one chip stands for all three slopes of a cut.
    const EqRect lowCut = EqTypeChipRect(3), highCut = EqTypeChipRect(4), bell = EqTypeChipRect(0);
    // A press and a release 5 units inside the chip. The chips act on the selected band, which is
    // band 2 after open().
    auto click = [&](const EqRect& r) { logic.mouseDown(r.x + 5, r.y + 5, 1), logic.mouseUp(); };
    click(lowCut);
    EXPECT_EQ(port.type(2), kEqLowCut12);
    click(lowCut);
    EXPECT_EQ(port.type(2), kEqLowCut24);
    click(lowCut);
    EXPECT_EQ(port.type(2), kEqLowCut48);
    // The fourth click wraps from 48 dB back to 12 dB.
    click(lowCut);
    EXPECT_EQ(port.type(2), kEqLowCut12);
    click(lowCut);
    click(highCut);  // from a 24 dB low cut: a 12 dB high cut
    EXPECT_EQ(port.type(2), kEqHighCut12);
    click(bell);
    EXPECT_EQ(port.type(2), kEqBell);
    EXPECT_TRUE(port.balanced());
}

// A host that stores float32 reads back every type the view sends: by the chips, by a
// snapshot (undo, redo, A/B) and by a preset.
TEST_F(EqViewLogicTest, SentTypesSurviveFloat32)
{
    // Narrows the sent value to float before decoding it, as such a host would. A value lying on
    // the border between two types could round into the neighbour, while one well inside its
    // type's share of the range cannot.
    auto stored = [&](int b) { return EqTypeFromNormalized(static_cast<float>(port.values[EqBandTypeId(b)])); };
    auto click = [&](int32_t chip) {
        const EqRect r = EqTypeChipRect(chip);
        logic.mouseDown(r.x + 5, r.y + 5, 1), logic.mouseUp();
    };
    for (int32_t t = 0; t < kEqFilterTypeCount; ++t) {
        SCOPED_TRACE(t);
        // Back to the bell first, so that the next click enters the wanted group from outside and
        // starts at its first type.
        click(0);
        // Three clicks are enough, as a cut has three slopes: the 48 dB low cut is reached over 12
        // and 24 dB. For the bell itself the loop does not run.
        for (int i = 0; i < 3 && port.type(2) != t; ++i)
            click(TypeGroupOf(t));
        ASSERT_EQ(port.type(2), t);
        EXPECT_EQ(stored(2), t);

        // The snapshot path, on another band so that the result of the chip clicks cannot hide a
        // failure.
        EqSnapshot s = TakeEqSnapshot(logic.model);
        s.bands[5].type = t;
        logic.applyBands(s);
        EXPECT_EQ(stored(5), t);

        // The name is the same on each pass, so the file is replaced and the one user preset stays
        // at index kEqFactoryPresetCount.
        writeUserPreset("float", t);
        // The file was written behind the view's back, so the list has to be read again before its
        // index is used.
        logic.loadPresetList();
        ASSERT_TRUE(logic.loadPreset(kEqFactoryPresetCount));
        EXPECT_EQ(stored(0), t);
    }
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, ValueEntry)
{
    // The field numbers run frequency 0, gain 1, Q 2, threshold 3, range 4, attack 5 and release
    // 6. The expected plain value is the one after clamping: "5Hz" ends at 20, "+40" at 24, and
    // "1.00 s" at 500 ms as an attack but at the full 1000 ms as a release.
    struct Case {
        int band, field;
        const char* text;
        uint32_t id;
        double plain;
    } cases[] = {
        {2, 0, "2.5k", EqBandFreqId(2), 2500},    {2, 0, "2.5K", EqBandFreqId(2), 2500},
        {2, 0, "2.5kHz", EqBandFreqId(2), 2500},  {2, 0, "2.50 kHz", EqBandFreqId(2), 2500},
        {2, 0, "5Hz", EqBandFreqId(2), 20},       {2, 0, "99999", EqBandFreqId(2), 20000},
        {2, 1, "-3.5 dB", EqBandGainId(2), -3.5}, {2, 1, "+40", EqBandGainId(2), 24},
        {2, 2, "0.05", EqBandQId(2), 0.1},        {2, 3, "-12", EqDynThresholdId(2), -12},
        {2, 4, "6dB", EqDynRangeId(2), 6},        {1, 5, "1.00 s", EqDynAttackId(1), 500},
        {1, 5, "20 ms", EqDynAttackId(1), 20},    {1, 6, "1.00 s", EqDynReleaseId(1), 1000},
        {1, 6, "120 ms", EqDynReleaseId(1), 120},
    };
    for (const Case& c : cases) {
        // An entry applies to the selected band, so the selection is set before the field opens.
        logic.model.selectedBand = c.band;
        logic.canUndo = false;
        logic.startTextEntry(c.field);
        for (const char* p = c.text; *p; ++p)
            logic.key(ViewKey::Character, static_cast<unsigned char>(*p));
        // Proves that each character of the case was accepted; a refused one would otherwise show
        // up as a puzzling wrong value.
        EXPECT_EQ(logic.model.textBuffer, c.text);
        logic.key(ViewKey::Return, 0);
        EXPECT_EQ(logic.model.textField, -1);
        const double plain = EqNormalizedToPlain(c.id, port.values[c.id]);
        // The tolerance grows with the value, as the way through a normalized number loses
        // relative precision: 0.02 at 20000 Hz, but 1e-6 for values up to 1.
        EXPECT_NEAR(plain, c.plain, 1e-6 * std::max(1.0, std::fabs(c.plain))) << c.text;
        EXPECT_TRUE(logic.canUndo) << c.text;
    }
    // Threshold of band 3 leaves its filter type.
    EXPECT_EQ(port.type(2), kEqBell);

    // Empty, or nothing readable: no write, no snapshot.
    const int sets = port.sets;
    // Cleared after the cases above set it, so that a snapshot taken by an unreadable entry would
    // be seen.
    logic.canUndo = false;
    for (const char* text : {"", "   ", "kHz", "-"}) {
        logic.startTextEntry(0);
        for (const char* p = text; *p; ++p)
            logic.key(ViewKey::Character, static_cast<unsigned char>(*p));
        logic.key(ViewKey::Return, 0);
    }
    EXPECT_EQ(port.sets, sets);
    EXPECT_FALSE(logic.canUndo);

    // Letters outside the units cannot be typed; 14 characters at most; Backspace one char.
    logic.startTextEntry(0);
    // Not handled means the character is neither added to the buffer nor reported as used.
    EXPECT_FALSE(logic.key(ViewKey::Character, 'a').handled);
    EXPECT_FALSE(logic.key(ViewKey::Character, 'c').handled);
    // U+0661 is the Arabic-Indic digit one; the entry takes ASCII digits.
    EXPECT_FALSE(logic.key(ViewKey::Character, 0x0661).handled);
    for (int i = 0; i < 20; ++i)
        logic.key(ViewKey::Character, '1');
    EXPECT_EQ(logic.model.textBuffer.size(), 14u);
    logic.key(ViewKey::Back, 0);
    EXPECT_EQ(logic.model.textBuffer.size(), 13u);
    logic.key(ViewKey::Escape, 0);
    EXPECT_EQ(logic.model.textField, -1);
    // Escape drops the typed digits: the count is still the one from before the unreadable
    // entries.
    EXPECT_EQ(port.sets, sets);

    // A mouse-down commits an open entry first; a value field opens one and asks for focus.
    logic.model.selectedBand = 2;
    // Lands on the frequency field of the bottom panel. takeFocus matters because without keyboard
    // focus the typed characters would not reach the view.
    const ViewEventResult r = logic.mouseDown(1000, 676, 1);
    EXPECT_TRUE(r.takeFocus);
    EXPECT_EQ(logic.model.textField, 0);
    for (const char* p = "1k"; *p; ++p)
        logic.key(ViewKey::Character, static_cast<unsigned char>(*p));
    // A press away from the field. The pending "1k" has to be written as 1000 Hz before the press
    // itself is handled.
    logic.mouseDown(5, 600, 1);
    EXPECT_NEAR(port.freq(2), 1000, 1e-6);
    EXPECT_EQ(logic.model.textField, -1);
    EXPECT_TRUE(port.balanced());
}

// A press, a move and a release on every kind keep the protocol balanced.
TEST_F(EqViewLogicTest, EveryKindBalancesItsEdits)
{
    port.values[EqDynOnId(2)] = 1;
    // The rectangles below are computed from the model, so the dynamics switch has to be in it
    // first.
    logic.pullFromController();
    const EqPanelParts parts = EqBandPanelParts(logic.model);
    const EqRect sw = EqDynSwitchRect(logic.model), row = EqDynRowRect(logic.model, 1);
    const EqRect aud = EqAuditionRect(logic.model), del = EqDeleteMarkRect(logic.model);
    // One point for each kind of target, among them the handle, the ring 52 units beside it, the
    // three knobs at y 600, the header, the band buttons, the curve and empty graph. They are
    // worked out once, and the edits in the loop may move what lies under them; the balance must
    // hold whatever a press hits.
    const double points[][2] = {
        {hx(2), hy(2)},
        {hx(2) + 52, hy(2)},
        {1000, 600},
        {800, 600},
        {600, 600},
        {1100, 20},
        {960, 20},
        {320, 20},
        {400, 20},
        {500, 20},
        {600, 20},
        {1120, 540},
        {350, 540},
        {300, 540},
        {del.x + 1, del.y + 1},
        {700, 276},
        {700, 150},
        {aud.x + 2, aud.y + 2},
        {parts.freq.x + 2, parts.freq.y + 2},
        {sw.x + 2, sw.y + 2},
        {row.x + 2, row.y + 2},
        {410, 640},
        {410, 670},
        {30, 680},
        {100, 680},
        {5, 5},
    };
    for (uint32_t clicks : {1u, 2u}) {
        for (const auto& p : points) {
            logic.mouseDown(p[0], p[1], clicks);
            logic.mouseMove(p[0] + 13, p[1] - 17, false);
            // The second move has Shift down, so the fine mode changes in the middle of the
            // gesture.
            logic.mouseMove(p[0] - 30, p[1] + 5, true);
            logic.mouseUp();
            // A press may have opened the preset menu or a text entry; Escape closes it before the
            // next point.
            logic.key(ViewKey::Escape, 0);
            EXPECT_TRUE(port.balanced()) << p[0] << "," << p[1];
            EXPECT_FALSE(logic.dragging);
            // Some points or keys change the selection, and the panel targets act on the selected
            // band.
            logic.model.selectedBand = 2;
        }
    }
}

TEST_F(EqViewLogicTest, LostReleaseWheelDuringDragAndCancel)
{
    // A second press without a release closes the first gesture.
    logic.mouseDown(hx(2), hy(2), 1);
    logic.mouseMove(hx(2) + 10, hy(2), false);
    logic.mouseDown(hx(3), hy(3), 1);
    // A handle drag holds two edits, frequency and gain. Two open edits, and not four, mean that
    // band 2's pair was closed before band 3's was opened.
    EXPECT_EQ(port.open.size(), 2u);
    EXPECT_TRUE(port.isOpen(EqBandFreqId(3)));
    // The wheel during a drag of the same Q changes nothing.
    logic.mouseUp();
    logic.mouseDown(hx(3) + 52, hy(3), 1);
    ASSERT_EQ(logic.dragKind, kEqHitQRing);
    const double q = port.values[EqBandQId(3)];
    // Q is already open from the ring drag. A wheel step would begin a second edit on the same
    // parameter, so it is refused while the drag lasts.
    EXPECT_FALSE(logic.wheel(hx(3) + 52, hy(3), 1).handled);
    EXPECT_DOUBLE_EQ(port.values[EqBandQId(3)], q);
    // Cancel ends it like a release.
    logic.mouseUp();
    EXPECT_TRUE(port.balanced());
}

// Each case on a fresh view: every beginEdit, performEdit and endEdit in order (the port checks
// each call as it comes), nothing left open.
TEST_F(EqViewLogicTest, GestureTable)
{
    using namespace test;
    // Taken from the fixture's view but used on new ones. This works because each view opens with
    // the same default bands.
    const double x2 = hx(2), y2 = hy(2);
    // Guards the geometry: 25 units left of the handle must still hit the curve of band 2, or the
    // curve case would test something else.
    ASSERT_EQ(EqHitTest(logic.model, x2 - 25, 276).kind, kEqHitCurve);
    ASSERT_EQ(EqHitTest(logic.model, x2 - 25, 276).band, 2);
    const GestureStep handle = Press(x2, y2), ring = Press(x2 + 52, y2), curve = Press(x2 - 25, 276);
    const GestureStep gainKnob = Press(800, 600), freqKnob = Press(1000, 600);
    // In most cases a key ends the drag halfway, and the moves and the release that follow arrive
    // for a gesture that no longer exists. They must not write to or close an edit a second time.
    // Escape and '9' are the contrast: both are ignored, and the drag goes on.
    const GestureCase cases[] = {
        {"handle drag", {handle, DragTo(x2 + 10, y2 - 10), DragTo(x2 + 20, y2 - 30), Release()}},
        {"Delete during a handle drag",
         {handle, DragTo(x2 + 10, y2 - 10), Type(ViewKey::Delete), DragTo(x2, y2 - 40), Release()}},
        {"Delete during a curve drag",
         {curve, DragTo(x2 - 20, 266), Type(ViewKey::Delete), DragTo(x2 - 10, 250), Release()}},
        {"Delete during a Q ring drag",
         {ring, DragTo(x2 + 52, y2 - 10), Type(ViewKey::Delete), DragTo(x2 + 52, y2 - 30), Release()}},
        {"Delete during a knob drag", {gainKnob, DragTo(800, 590), Type(ViewKey::Delete), DragTo(800, 570), Release()}},
        {"band digit during a knob drag",
         {freqKnob, DragTo(1000, 590), Type(ViewKey::Character, '2'), DragTo(1000, 570), Release()}},
        {"Tab during a knob drag", {gainKnob, DragTo(800, 590), Type(ViewKey::Tab), DragTo(800, 570), Release()}},
        {"digit then Delete during a handle drag",
         {handle, DragTo(x2 + 10, y2 - 10), Type(ViewKey::Character, '4'), Type(ViewKey::Delete), DragTo(x2, y2 - 40),
          Release()}},
        {"arrows during a handle drag",
         {handle, DragTo(x2 + 10, y2 - 10), Type(ViewKey::Right), Type(ViewKey::Up), DragTo(x2, y2 - 40),
          Type(ViewKey::Left), Type(ViewKey::Down), DragTo(x2 + 5, y2), Release()}},
        {"arrows during a knob drag",
         {gainKnob, DragTo(800, 590), Type(ViewKey::Up), Type(ViewKey::Right), DragTo(800, 570), Release()}},
        {"ignored keys during a drag",
         {gainKnob, DragTo(800, 590), Type(ViewKey::Escape), Type(ViewKey::Character, '9'), DragTo(800, 570),
          Release()}},
        {"Delete while the dynamics switch is held",
         {Press(EqDynSwitchRect(logic.model).x + 2, EqDynSwitchRect(logic.model).y + 2), Type(ViewKey::Delete),
          Release()}},
    };
    for (const GestureCase& c : cases) {
        SCOPED_TRACE(c.name);
        EqFakePort p;
        EqViewLogic view(&p);
        view.open();
        RunSteps(view, c.steps);
        // Without this, a press that missed its target would pass, since no edits at all are
        // balanced too.
        EXPECT_GT(p.begins, 0);
        EXPECT_TRUE(p.balanced());
        // Checks the view's own record of open edits beside the port's, so the two cannot drift
        // apart.
        EXPECT_FALSE(view.editsOpen());
    }
}

// A key that changes the selection or edits ends the drag: later moves write nothing.
TEST_F(EqViewLogicTest, SelectingOrEditingKeyEndsTheDrag)
{
    using namespace test;
    const struct {
        ViewKey key;
        uint32_t character;
    } keys[] = {
        {ViewKey::Delete, 0}, {ViewKey::Tab, 0}, {ViewKey::Character, '5'}, {ViewKey::Left, 0}, {ViewKey::Up, 0}};
    for (const auto& k : keys) {
        EqFakePort p;
        EqViewLogic view(&p);
        view.open();
        RunSteps(view, {Press(800, 600), DragTo(800, 590), Type(k.key, k.character)});
        EXPECT_FALSE(view.dragging) << static_cast<int>(k.key);
        // Counted after the key, because Delete and the arrows write values of their own.
        const int sets = p.sets;
        // 30 units on the gain knob would move it by more than 10 dB if the drag were still alive.
        RunSteps(view, {DragTo(800, 560), Release()});
        EXPECT_EQ(p.sets, sets) << static_cast<int>(k.key);
        EXPECT_TRUE(p.balanced());
    }
}

TEST_F(EqViewLogicTest, Drags)
{
    // Bell handle diagonally: frequency follows x, gain 0.35 dB per unit.
    logic.mouseDown(hx(2), hy(2), 1);
    // 10 units up make 3.5 dB. The x comes from the graph scale, so the expected frequency is
    // exactly 1000 Hz.
    logic.mouseMove(EqGraphFreqToX(1000), hy(2) - 10, false);
    EXPECT_NEAR(port.freq(2), 1000, 1e-6);
    EXPECT_NEAR(port.gain(2), 3.5, 1e-9);
    // Measured from lastY, as a drag works with the distance from the last position. 100 units
    // would add 35 dB to the 3.5, and the result stops at 24.
    logic.mouseMove(EqGraphFreqToX(1000), logic.lastY - 100, false);
    EXPECT_NEAR(port.gain(2), 24, 1e-9);  // clamped
    logic.mouseMove(EqGraphFreqToX(1000), logic.lastY + 10, false);
    // 24 - 3.5 = 20.5: the step is taken from the clamped gain. Counting from the unclamped 38.5
    // would leave the handle stuck at 24 until the mouse had come back all the way.
    EXPECT_NEAR(port.gain(2), 20.5, 1e-9);  // moving back acts at once
    logic.mouseUp();

    // Shift: 100 units move 7 dB.
    port.values[EqBandGainId(3)] = 0.5;
    logic.pullFromController();
    logic.mouseDown(hx(3), hy(3), 1);
    // Shift makes the drag five times finer: 0.07 dB per unit instead of 0.35.
    logic.mouseMove(hx(3), hy(3) - 100, true);
    EXPECT_NEAR(port.gain(3), 7, 1e-9);
    logic.mouseUp();

    // Low cut: only the frequency; the handle stays on 0 dB.
    port.values[EqBandTypeId(4)] = (kEqLowCut24 + 0.5) / 14;
    logic.pullFromController();
    // Kept to show that the large vertical move below does not reach the gain, which a cut does
    // not use.
    const double g4 = port.values[EqBandGainId(4)];
    logic.mouseDown(hx(4), hy(4), 1);
    logic.mouseMove(EqGraphFreqToX(3000), 100, false);
    logic.mouseUp();
    EXPECT_NEAR(port.freq(4), 3000, 1e-6);
    EXPECT_DOUBLE_EQ(port.values[EqBandGainId(4)], g4);
    EXPECT_DOUBLE_EQ(hy(4), 276);

    // Knobs: gain 0.35 dB per unit, frequency and Q 1/90 per unit, upward increases.
    logic.model.selectedBand = 5;
    logic.mouseDown(800, 600, 1);
    logic.mouseMove(800, 590, false);
    logic.mouseUp();
    EXPECT_NEAR(port.gain(5), 3.5, 1e-9);
    const double f5 = port.values[EqBandFreqId(5)];
    logic.mouseDown(1000, 600, 1);
    // 9 units up are 9/90 = 0.1 of the normalized range.
    logic.mouseMove(1000, 591, false);
    logic.mouseUp();
    EXPECT_NEAR(port.values[EqBandFreqId(5)], f5 + 0.1, 1e-9);
    const double q5 = port.values[EqBandQId(5)];
    logic.mouseDown(600, 600, 1);
    // Downward this time, so the sign is tested as well: Q falls by 0.1.
    logic.mouseMove(600, 609, false);
    logic.mouseUp();
    EXPECT_NEAR(port.values[EqBandQId(5)], q5 - 0.1, 1e-9);

    // Q ring: 1/90 per unit.
    const double q2 = port.values[EqBandQId(2)];
    logic.model.selectedBand = 2;
    logic.mouseDown(hx(2) + 52, hy(2), 1);
    // 18 units up are 18/90 = 0.2. The ring follows the vertical movement, although it is grabbed
    // at the side.
    logic.mouseMove(hx(2) + 52, hy(2) - 18, false);
    logic.mouseUp();
    EXPECT_NEAR(port.values[EqBandQId(2)], q2 + 0.2, 1e-9);

    // Double click on a handle toggles the band and starts no drag.
    logic.mouseDown(hx(6), hy(6), 2);
    EXPECT_FALSE(logic.dragging);
    EXPECT_FALSE(port.on(6));
    logic.mouseUp();
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, CurveDragGainByYQByX)
{
    for (auto& b : logic.model.bands)
        (void)b;
    // Leaves band 4 alone on, so the curve at the tested point can belong to no other band.
    for (int b = 0; b < kEqBandCount; ++b)
        port.values[EqBandOnId(b)] = b == 4 ? 1 : 0;
    logic.pullFromController();
    // Cleared so that the selection found at the end must come from the press on the curve.
    logic.model.selectedBand = -1;
    // 150 units to the side is well clear of the handle and of the ring at 52, both of which would
    // start another kind of drag.
    const double x = hx(4) + 150;
    ASSERT_EQ(EqHitTest(logic.model, x, 276).kind, kEqHitCurve);
    const double q = port.values[EqBandQId(4)];
    logic.mouseDown(x, 276, 1);
    // 10 units up give 3.5 dB, as on a handle; 22 units to the right give +0.1 normalized Q, or
    // 1/220 per unit.
    logic.mouseMove(x + 22, 266, false);
    logic.mouseUp();
    EXPECT_EQ(logic.model.selectedBand, 4);
    EXPECT_NEAR(port.gain(4), 3.5, 1e-9);
    EXPECT_NEAR(port.values[EqBandQId(4)], q + 0.1, 1e-9);
}

TEST_F(EqViewLogicTest, Wheel)
{
    const double q = port.values[EqBandQId(3)];
    // Two steps raise the normalized Q by 0.08, so 0.04 per step. The band under the pointer is
    // edited and becomes the selected one, though band 2 was selected before.
    EXPECT_TRUE(logic.wheel(hx(3), hy(3), 2).handled);
    EXPECT_NEAR(port.values[EqBandQId(3)], q + 0.08, 1e-12);
    EXPECT_EQ(logic.model.selectedBand, 3);
    EXPECT_TRUE(logic.canUndo);
    EXPECT_FALSE(logic.wheel(700, 150, 1).handled);  // empty graph
    const EqRect p = EqBandPanelRect(logic.model);
    EXPECT_FALSE(logic.wheel(p.x + 88, p.y + 64, 1).handled);  // panel
    // A NaN distance is refused as not handled, even over a handle where a normal step would edit
    // Q.
    EXPECT_FALSE(logic.wheel(hx(3), hy(3), NAN).handled);
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, Keys)
{
    // Starts at the last band to show that Tab wraps round to the first.
    logic.model.selectedBand = 7;
    logic.key(ViewKey::Tab, 0);
    EXPECT_EQ(logic.model.selectedBand, 0);
    // There are eight bands, so '9' names none: the key is left unhandled and the selection stays.
    EXPECT_FALSE(logic.key(ViewKey::Character, '9').handled);
    EXPECT_EQ(logic.model.selectedBand, 0);
    logic.key(ViewKey::Character, '4');
    EXPECT_EQ(logic.model.selectedBand, 3);

    const double f = port.values[EqBandFreqId(3)];
    logic.key(ViewKey::Right, 0);
    EXPECT_NEAR(port.values[EqBandFreqId(3)], f + 0.01, 1e-12);
    logic.key(ViewKey::Left, 0);
    // Two steps, as the first just takes back the Right above: from f + 0.01 over f to f - 0.01.
    logic.key(ViewKey::Left, 0);
    EXPECT_NEAR(port.values[EqBandFreqId(3)], f - 0.01, 1e-12);
    logic.key(ViewKey::Up, 0);
    // 0.01 of the 48 dB span is 0.48 dB.
    EXPECT_NEAR(port.gain(3), 0.48, 1e-9);
    logic.key(ViewKey::Delete, 0);
    // Delete puts the selected band back to its default, here 800 Hz and 0 dB.
    EXPECT_NEAR(port.freq(3), 800, 1e-6);
    EXPECT_DOUBLE_EQ(port.values[EqBandGainId(3)], 0.5);

    // Up on a type without gain: nothing written, undo state as it was.
    port.values[EqBandTypeId(3)] = (kEqNotch + 0.5) / 14;
    logic.pullFromController();
    // Set opposite to what an edit leaves behind: one would turn canUndo on and canRedo off, so
    // either flag would give it away.
    logic.canUndo = false;
    logic.canRedo = true;
    const int sets = port.sets;
    logic.key(ViewKey::Up, 0);
    EXPECT_EQ(port.sets, sets);
    EXPECT_FALSE(logic.canUndo);
    EXPECT_TRUE(logic.canRedo);
    // With no menu, entry or drag to leave, Escape is passed on as not handled.
    EXPECT_FALSE(logic.key(ViewKey::Escape, 0).handled);
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, AddBandAndGraphDoubleClick)
{
    // Double click on empty graph: a Bell with Q 1 at the point in the lowest band that is off.
    const double x = EqGraphFreqToX(400), y = EqGraphGainToY(6, 12);
    // A single click on empty graph comes first, as it does in a real double click, and must
    // neither add a band nor take an undo snapshot.
    logic.mouseDown(x, y, 1);
    EXPECT_FALSE(port.on(0));
    EXPECT_FALSE(logic.canUndo);
    logic.mouseDown(x, y, 2);
    EXPECT_TRUE(port.on(0));
    EXPECT_EQ(port.type(0), kEqBell);
    EXPECT_NEAR(port.freq(0), 400, 1e-6);
    EXPECT_NEAR(port.gain(0), 6, 1e-9);
    EXPECT_NEAR(port.q(0), 1.0, 1e-9);
    EXPECT_EQ(logic.model.selectedBand, 0);
    logic.mouseUp();

    // Add band turns on band 8, then with all on changes nothing.
    logic.mouseDown(350, 540, 1);
    // Band 7 is the last one still off, since band 0 was turned on by the double click.
    EXPECT_TRUE(port.on(7));
    EXPECT_EQ(logic.model.selectedBand, 7);
    logic.canUndo = false;
    logic.mouseDown(350, 540, 1);
    // With no band free, the button must not take a snapshot either, or undo would offer a step
    // that changes nothing.
    EXPECT_FALSE(logic.canUndo);
    // Delete band turns the selected one off and keeps the selection.
    logic.mouseDown(300, 540, 1);
    EXPECT_FALSE(port.on(7));
    // The selection stays on the band that was turned off, so its settings remain at hand.
    EXPECT_EQ(logic.model.selectedBand, 7);
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, ToggleKindsAndAudition)
{
    // No release between these presses: each toggle has to complete its edit on the press itself,
    // which the balance check at the end confirms.
    logic.mouseDown(1100, 20, 1);
    EXPECT_EQ(port.values[kEqBypassId], 1);
    logic.mouseDown(410, 640, 1);
    EXPECT_EQ(port.values[kEqPhaseInvertId], 1);
    logic.mouseDown(410, 670, 1);
    EXPECT_EQ(port.values[kEqAutoGainId], 1);
    logic.mouseDown(30, 680, 1);
    // Mute and solo go to the selected band, still band 2 from open().
    EXPECT_EQ(port.values[EqMuteId(2)], 1);
    logic.mouseDown(100, 680, 1);
    EXPECT_EQ(port.values[EqSoloId(2)], 1);
    logic.mouseDown(600, 20, 1);
    EXPECT_EQ(logic.model.displayRangeDb, 30);

    // The dynamics switch holds its edit until the release.
    const EqRect sw = EqDynSwitchRect(logic.model);
    logic.mouseDown(sw.x + 2, sw.y + 2, 1);
    EXPECT_EQ(port.values[EqDynOnId(2)], 1);
    // Unlike the toggles above, the value changes on the press while the edit stays open until
    // mouseUp().
    EXPECT_TRUE(port.isOpen(EqDynOnId(2)));
    logic.mouseUp();

    const EqRect aud = EqAuditionRect(logic.model);
    logic.mouseDown(aud.x + 2, aud.y + 2, 1);
    EXPECT_EQ(logic.model.auditionBand, 2);
    EXPECT_EQ(port.auditions.back(), 2);
    // The same target again: audition is a toggle, and the port is told of the end with -1.
    logic.mouseDown(aud.x + 2, aud.y + 2, 1);
    EXPECT_EQ(logic.model.auditionBand, -1);
    EXPECT_EQ(port.auditions.back(), -1);
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, PresetList)
{
    PresetMenuState& menu = logic.model.presetMenu;
    logic.mouseDown(800, 20, 1);
    EXPECT_TRUE(menu.open);
    // Four factory presets and the row for a new one.
    EXPECT_EQ(EqPresetMenuRows(menu), 5);
    // Rows are 28 units high and start at y 41, so row 4 begins at 41 + 112 = 153, and 154 lies
    // just inside it.
    EXPECT_EQ(EqPresetIndexAt(menu, 800, 41 + 28 * 4 + 1), 4);  // new-preset row

    // Loading the first factory preset from its row, even at x > 1042.
    port.values[EqDynOnId(2)] = 1;
    port.values[EqMuteId(4)] = 1;
    // y 45 is in row 0. The strip right of x 1042 deletes in user rows, but a factory preset
    // cannot be deleted, so here it loads like the rest of the row.
    logic.mouseDown(1050, 45, 1);
    EXPECT_FALSE(menu.open);
    EXPECT_EQ(menu.currentName, EqFactoryPresetName(0));
    for (int b = 0; b < 7; ++b)
        EXPECT_TRUE(port.on(b)) << b;
    EXPECT_NEAR(port.freq(2), 280, 1e-6);
    EXPECT_NEAR(port.gain(2), -1.5, 1e-9);
    EXPECT_NEAR(port.q(2), 1.2, 1e-9);
    // A preset holds no dynamics or mute values, so the two set before loading must come through
    // untouched.
    EXPECT_EQ(port.values[EqDynOnId(2)], 1);
    EXPECT_EQ(port.values[EqMuteId(4)], 1);
    EXPECT_TRUE(logic.canUndo);
    EXPECT_TRUE(port.balanced());
    // Each of the 41 values in its own gesture.
    EXPECT_EQ(port.begins, 41);

    // "خام" is the default band rows.
    logic.loadPreset(3);
    for (int b = 0; b < kEqBandCount; ++b) {
        EXPECT_EQ(port.on(b), EqDefaultBands[b].on);
        EXPECT_EQ(port.type(b), EqDefaultBands[b].type);
        EXPECT_NEAR(port.freq(b), EqDefaultBands[b].freqHz, 1e-6);
        EXPECT_NEAR(port.q(b), EqDefaultBands[b].q, 1e-9);
    }
}

TEST_F(EqViewLogicTest, PresetSaveLoadDelete)
{
    PresetMenuState& menu = logic.model.presetMenu;
    writeUserPreset("one", 2.6);
    writeUserPreset("two");
    logic.mouseDown(800, 20, 1);
    // Both files were written after open(); they appear because opening the menu reads the folder
    // again.
    ASSERT_EQ(menu.entries.size(), 6u);

    // Loading a type of 2.6 selects type 3.
    logic.loadPreset(4);
    // The stored type is rounded to the nearest whole number; cutting off the fraction would give
    // 2.
    EXPECT_EQ(port.type(0), 3);
    EXPECT_EQ(menu.currentName, "one");

    // Save with an empty name: "My Preset 3" with two user presets listed.
    logic.mouseDown(800, 20, 1);
    // The new-preset row comes last, after the listed presets.
    const int32_t newRow = EqPresetMenuRows(menu) - 1;
    const ViewEventResult r = logic.mouseDown(800, 41 + 28 * newRow + 5, 1);
    // Naming needs the keyboard, so the press asks for focus and keeps the menu open until the
    // name is confirmed or dropped.
    EXPECT_TRUE(r.takeFocus);
    EXPECT_TRUE(menu.naming);
    EXPECT_TRUE(menu.open);
    logic.key(ViewKey::Return, 0);
    EXPECT_EQ(menu.currentName, "My Preset 3");
    EXPECT_FALSE(menu.open);
    EXPECT_FALSE(menu.naming);
    // Saving refreshes the list at once, without opening the menu again.
    ASSERT_EQ(menu.entries.size(), 7u);

    // Typed names: Backspace removes a whole code point.
    logic.mouseDown(800, 20, 1);
    logic.mouseDown(800, 41 + 28 * (EqPresetMenuRows(menu) - 1) + 5, 1);
    logic.key(ViewKey::Character, 'A');
    // This letter takes two bytes in UTF-8. Removing one byte would leave half a character in the
    // name, and the comparison with "A" would fail.
    logic.key(ViewKey::Character, 0x0628);  // ب
    logic.key(ViewKey::Back, 0);
    EXPECT_EQ(menu.typedName, "A");
    logic.key(ViewKey::Escape, 0);
    // The first Escape leaves the naming alone and keeps the menu open.
    EXPECT_FALSE(menu.naming);
    EXPECT_TRUE(menu.open);

    // A click at x > 1042 in a user row deletes the file; the menu stays open.
    ASSERT_EQ(menu.entries[4].name, "My Preset 3");
    menu.currentName = "My Preset 3";
    // The same x loaded a factory preset in row 0; row 4 is a user row, so here it deletes.
    logic.mouseDown(1050, 41 + 28 * 4 + 5, 1);
    EXPECT_TRUE(menu.open);
    EXPECT_EQ(menu.entries.size(), 6u);
    // The name shown belonged to the deleted file, so it has to be cleared with it.
    EXPECT_EQ(menu.currentName, "");
    EXPECT_TRUE(port.balanced());
}

TEST_F(EqViewLogicTest, PresetFailuresAndStoredName)
{
    PresetMenuState& menu = logic.model.presetMenu;
    writeUserPreset("stored");
    // A file whose stored name differs from its file name.
    const std::string path = menu.entries.size() > 4 ? "" : "";
    (void)path;
    logic.loadPresetList();
    ASSERT_EQ(menu.entries.size(), 5u);
    const std::string good = menu.entries[4].path;
    // Cuts the five characters of ".json" and adds a suffix, so the copy lands in the folder the
    // list is read from.
    std::FILE* f = std::fopen((good.substr(0, good.size() - 5) + "_other.json").c_str(), "wb");
    ASSERT_TRUE(f);
    std::FILE* in = std::fopen(good.c_str(), "rb");
    ASSERT_TRUE(in);
    char buf[8192];
    const size_t n = std::fread(buf, 1, sizeof buf, in);
    std::fclose(in);
    std::string text(buf, n);
    const size_t at = text.find("\"stored\"");
    ASSERT_NE(at, std::string::npos);
    // 8 is the length of "stored" including both quotes. Searching with the quotes makes sure a
    // whole JSON string is replaced.
    text.replace(at, 8, "\"renamed\"");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    // An incomplete file.
    f = std::fopen((good.substr(0, good.size() - 5) + "_broken.json").c_str(), "wb");
    ASSERT_TRUE(f);
    // Readable JSON with a plugin and a name, but one value of the whole set, so it is listed and
    // fails when loaded.
    std::fputs("{\"plugin\":\"qelmar-eq\",\"name\":\"broken\",\"params\":{\"band1_on\":1}}", f);
    std::fclose(f);

    logic.mouseDown(800, 20, 1);
    // Four factory presets and three files; the incomplete one is listed too, as loading is where
    // it gets refused.
    ASSERT_EQ(menu.entries.size(), 7u);
    int broken = -1, other = -1;
    for (int i = 0; i < 7; ++i) {
        // Found by path, because neither the order of the list nor the stored name identifies the
        // file.
        if (menu.entries[static_cast<size_t>(i)].path.find("_broken") != std::string::npos)
            broken = i;
        if (menu.entries[static_cast<size_t>(i)].path.find("_other") != std::string::npos)
            other = i;
    }
    // Stops the test before -1 could be used as an index.
    ASSERT_GE(broken, 0);
    ASSERT_GE(other, 0);
    const int sets = port.sets;
    EXPECT_FALSE(logic.loadPreset(broken));
    // A failed load is all or nothing: no value sent, no undo snapshot, and the menu stays open
    // for another choice.
    EXPECT_EQ(port.sets, sets);
    EXPECT_FALSE(logic.canUndo);
    EXPECT_TRUE(menu.open);

    EXPECT_TRUE(logic.loadPreset(other));
    // The name comes from inside the file, not from the "_other" in its file name.
    EXPECT_EQ(menu.currentName, "renamed");
}

TEST_F(EqViewLogicTest, PresetMenuScrollsToEveryEntry)
{
    PresetMenuState& menu = logic.model.presetMenu;
    for (int i = 0; i < 12; ++i)
        writeUserPreset("p" + std::to_string(10 + i));
    logic.mouseDown(800, 20, 1);
    ASSERT_EQ(menu.entries.size(), 16u);
    // 16 presets and the new-preset row make 17 rows, of which the menu shows 13 at a time.
    EXPECT_EQ(EqPresetMenuRows(menu), 13);
    EXPECT_EQ(EqPresetIndexAt(menu, 800, 41 + 28 * 12 + 5), 12);
    // More steps than there are rows to scroll; the position must stop at 17 - 13 = 4.
    for (int i = 0; i < 10; ++i)
        logic.wheel(800, 100, -1);
    EXPECT_EQ(menu.scroll, 4);
    // The visible row 12 plus a scroll of 4 is index 16, one past the last preset.
    EXPECT_EQ(EqPresetIndexAt(menu, 800, 41 + 28 * 12 + 5), 16);  // the new-preset row
    logic.wheel(800, 100, 1);
    // One step back takes effect at once, so the steps beyond the end were not stored up.
    EXPECT_EQ(menu.scroll, 3);
    // Scrolling the menu must not reach the wheel's Q edit on the graph beneath it.
    EXPECT_EQ(port.begins, 0);
}

}  // namespace
}  // namespace qelmar::eq
