// The view's behaviour on a fake controller: refresh, hit testing, drags, switches, wheel,
// the preset list and name entry.
#include "compressor/view/comp_view_logic.h"
#include "framework/presets/tests/temp_appdata.h"
#include "framework/ui/tests/gesture_check.h"

#include "framework/presets/preset_fs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace qelmar::compressor {
namespace {

// Drives CompViewLogic with design-space coordinates and checks what it sends to a parameter port,
// without a window or a real controller. A press opens an edit on the port, moves send set and
// perform pairs, and the release closes it; the recorded calls show both the order and the balance
// of these brackets. The fixture points APPDATA at a temporary folder before it builds the preset
// list, because saving and loading go through that folder. The port keeps normalized values while
// the view model keeps plain ones, so expectations convert between the two. Later tables replay
// whole gesture sequences on a counting port and check that no edit stays open.
struct FakeHost : CompParamPort {
    struct Call {
        std::string what;
        uint32_t id;
        double value;
        bool operator==(const Call& o) const
        {
            // The tolerance absorbs rounding in normalized values. Begin and end calls carry value
            // 0, so they compare equal on name and id.
            return what == o.what && id == o.id && std::abs(value - o.value) < 1e-9;
        }
    };
    double values[kCompParamCount];
    std::vector<Call> calls;
    bool meters = false;
    CompMeterBlock block;

    FakeHost()
    {
        for (int i = 0; i < kCompParamCount; ++i)
            values[i] = CompDefaultNormalized(i);
    }
    double getParamNormalized(uint32_t id) override { return values[id]; }
    // Stores the value as well as recording it, so a later read sees the change. performEdit just
    // records: a gesture that skipped the set call would leave values untouched and fail the value
    // checks.
    void setParamNormalized(uint32_t id, double v) override
    {
        values[id] = v;
        calls.push_back({"set", id, v});
    }
    void beginEdit(uint32_t id) override { calls.push_back({"begin", id, 0}); }
    void performEdit(uint32_t id, double v) override { calls.push_back({"perform", id, v}); }
    void endEdit(uint32_t id) override { calls.push_back({"end", id, 0}); }
    // Without meters the caller's block is left as it was and the result is false, which lets a
    // test tell "no data" from "silent data".
    bool readMeters(CompMeterBlock& out) override
    {
        if (meters)
            out = block;
        return meters;
    }
    // Drops ids and values, for tests where the order of the brackets is the point.
    std::vector<std::string> kinds() const
    {
        std::vector<std::string> k;
        for (const Call& c : calls)
            k.push_back(c.what);
        return k;
    }
};

// A fresh temporary APPDATA for the preset folder.
class CompViewLogicTest : public ::testing::Test {
protected:
    // The logic object already exists here, but its preset list is not built until APPDATA points
    // at the temporary folder. Swapping these steps would bring the real user folder into the
    // tests.
    void SetUp() override
    {
        saved = presetfs::GetEnv("APPDATA");
        std::random_device rd;
        // The random number keeps test processes that run at the same time from sharing a folder.
        root = std::filesystem::temp_directory_path() / ("qelmar-compview-" + std::to_string(rd()));
        std::filesystem::create_directories(root);
        presetfs::SetEnv("APPDATA", root.string());
        logic.buildPresets();
        logic.readModel();
    }
    void TearDown() override
    {
        presetfs::SetEnv("APPDATA", saved);
        // With an error code, remove_all reports a failed delete through ec instead of throwing
        // out of the teardown.
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    // Saves directly through the preset object, not by clicks, then clears the call log so that a
    // test counts just its own calls.
    void SaveUserPreset(const std::string& name)
    {
        logic.presets.savePreset(logic.model.presetMenu, name);
        host.calls.clear();
    }
    PresetMenuState& menu() { return logic.model.presetMenu; }

    std::filesystem::path root;
    std::string saved;
    // Declared before logic, which holds its address: members are destroyed in reverse order, so
    // the port outlives its user.
    FakeHost host;
    CompViewLogic logic{&host};
};

TEST(CompHitTest, RectanglesInOrder)
{
    struct Case {
        double x, y;
        int32_t kind, id;
    } cases[] = {
        {600, 610, kCompHitSidechainSwitch, kCompExtSidechain},
        {724.9, 631.9, kCompHitSidechainSwitch, kCompExtSidechain},
        {725, 610, kCompHitNone, -1},
        {1076, 8, kCompHitBypass, kCompBypass},
        {1164, 20, kCompHitNone, -1},
        {930, 20, kCompHitAB, -1},
        {1000, 500, kCompHitKnob, kCompThreshold},
        {970, 500, kCompHitKnob, kCompThreshold},
        {969.9, 500, kCompHitKnob, kCompRatio},
        {700, 434, kCompHitKnob, kCompAttack},
        {450, 585.9, kCompHitKnob, kCompRelease},
        {300, 500, kCompHitKnob, kCompMakeup},
        {20, 500, kCompHitKnob, kCompMix},
        {212, 600, kCompHitKnob, kCompKnee},                     // overlap: the knee cell wins
        {382, 600, kCompHitKnob, kCompScHpf},                    // overlap: the filter cell wins
        {550, 610, kCompHitSidechainSwitch, kCompExtSidechain},  // over the link cell
        {550, 600, kCompHitKnob, kCompStereoLink},
        {39, 600, kCompHitNone, -1},
        {600, 300, kCompHitNone, -1},
        {800, 20, kCompHitNone, -1},  // the preset button is the handlers' business
    };
    for (const Case& c : cases) {
        const uint64_t hit = CompHitTest(c.x, c.y);
        EXPECT_EQ(CompHitKindOf(hit), c.kind) << c.x << "," << c.y;
        EXPECT_EQ(CompHitIdOf(hit), c.id) << c.x << "," << c.y;
        // The kind fills the low 32 bits. This also proves that an id of -1 does not spill its
        // sign bits into the kind.
        EXPECT_EQ(hit & 0xFFFFFFFFu, static_cast<uint32_t>(c.kind));
    }
}

TEST_F(CompViewLogicTest, TickCopiesParametersMetersAndHistory)
{
    // This object has read nothing from the port yet, so its model must hold usable defaults by
    // itself: plain values, silent meters and a nonzero sample rate.
    CompViewLogic fresh(&host);
    EXPECT_EQ(fresh.model.values[kCompThreshold], -18);
    EXPECT_EQ(fresh.model.values[kCompRatio], 4);
    EXPECT_EQ(fresh.model.meterCopy.inputPeakDb, -120);
    EXPECT_EQ(fresh.model.meterCopy.sampleRateHz, 48000);

    host.values[kCompBypass] = 1;
    // Deliberately not 1: a switch value above one half counts as on.
    host.values[kCompExtSidechain] = 0.6;
    host.values[kCompGainReduction] = 0.5;  // 15 dB
    logic.tick();
    EXPECT_TRUE(logic.model.bypass);
    EXPECT_TRUE(logic.model.extSidechain);
    EXPECT_NEAR(logic.model.values[kCompGainReduction], 15, 1e-9);
    // The port refused to deliver meters, so the copy keeps its silent level of -120 dB.
    EXPECT_FALSE(logic.model.haveMeters);
    EXPECT_EQ(logic.model.meterCopy.outputPeakDb, -120);

    host.meters = true;
    host.block.inputPeakDb = -6;
    host.block.outputPeakDb = NAN;
    logic.tick();
    EXPECT_TRUE(logic.model.haveMeters);
    EXPECT_EQ(logic.model.meterCopy.inputPeakDb, -6);
    EXPECT_EQ(logic.model.meterCopy.outputPeakDb, -120);  // not a number: silence

    // 11 s of ticks at 50 ms: at most 220 values, the oldest dropped one per tick
    for (int i = 0; i < 220; ++i) {
        // Normalized i / 300 over a 30 dB range gives i / 10 dB, so an entry's value tells which
        // tick wrote it: tick 219 stores 21.9.
        host.values[kCompGainReduction] = i / 300.0;
        logic.tick();
    }
    ASSERT_EQ(logic.model.grHistory.size(), 220u);
    // The 15 dB entries from the ticks before the loop must have been pushed out by now, leaving
    // tick 0 at the front.
    EXPECT_NEAR(logic.model.grHistory.front(), 0.0, 1e-6);
    EXPECT_NEAR(logic.model.grHistory.back(), 219 / 10.0, 1e-4);
    // The port still holds the last value, so this tick appends another 21.9 and drops the 0.0.
    // The front moves on to 0.1.
    logic.tick();
    EXPECT_EQ(logic.model.grHistory.size(), 220u);
    EXPECT_NEAR(logic.model.grHistory.front(), 0.1, 1e-6);
    EXPECT_TRUE(host.calls.empty());  // refreshing never writes
}

// Normal drags move 0.005 per unit and Shift drags 0.0008: 50 units give 0.25, and 100 fine units
// give 0.08. The 200-unit rows run past the range from the 0.5 start and test the clamp at both
// ends.
TEST_F(CompViewLogicTest, DragRaisesUpwardsWithOneEditBracket)
{
    struct Case {
        double dy;
        bool shift;
        double change;
    } cases[] = {{200, false, 1.0}, {-200, false, -1.0}, {100, true, 0.08}, {50, false, 0.25}};
    for (const Case& c : cases) {
        host.values[kCompKnee] = 0.5;
        host.calls.clear();
        ASSERT_TRUE(logic.mouseDown(100, 620, 1).handled);
        EXPECT_TRUE(logic.dragging);
        // The distance is split over two moves, and the sum must match one drag of the full
        // length. For 200 units the first move already reaches 1.0 and the second stays clamped
        // there.
        logic.mouseMove(100, 620 - c.dy / 2, c.shift);
        logic.mouseMove(100, 620 - c.dy, c.shift);
        EXPECT_NEAR(host.values[kCompKnee], std::min(1.0, std::max(0.0, 0.5 + c.change)), 1e-9) << c.dy;
        // The model is updated during the drag without a tick, in plain units: the knee spans 0 to
        // 24.
        EXPECT_NEAR(logic.model.values[kCompKnee], 24 * host.values[kCompKnee], 1e-9);
        logic.mouseUp();
        EXPECT_FALSE(logic.dragging);
        EXPECT_FALSE(logic.gestures.any());
        // The second move sends its set and perform even when clamping leaves the value unchanged.
        const std::vector<std::string> expected = {"begin", "set", "perform", "set", "perform", "end"};
        EXPECT_EQ(host.kinds(), expected);
        for (const auto& call : host.calls)
            EXPECT_EQ(call.id, static_cast<uint32_t>(kCompKnee));
    }
    // moves after the release change nothing
    host.calls.clear();
    logic.mouseMove(100, 0, false);
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CompViewLogicTest, DoubleClickResetsToDefaultAndClosesOnRelease)
{
    struct Case {
        double x, y;
        int32_t id;
        double plainDefault;
    } cases[] = {{1000, 480, kCompThreshold, -18}, {800, 480, kCompRatio, 4}};
    for (const Case& c : cases) {
        // A start value away from both defaults, so that the reset has something to change.
        host.values[c.id] = 0.95;
        host.calls.clear();
        logic.mouseDown(c.x, c.y, 2);
        // The reset happens on the press, but the edit stays open until the release. No drag may
        // start, or a small hand movement before the release would shift the fresh default.
        EXPECT_FALSE(logic.dragging);
        EXPECT_TRUE(logic.gestures.isOpen(static_cast<uint32_t>(c.id)));
        EXPECT_NEAR(logic.model.values[c.id], c.plainDefault, 1e-9);
        EXPECT_EQ(host.calls.back().what, "perform");
        logic.mouseUp();
        const std::vector<FakeHost::Call> expected = {
            {"begin", static_cast<uint32_t>(c.id), 0},
            {"set", static_cast<uint32_t>(c.id), CompDefaultNormalized(c.id)},
            {"perform", static_cast<uint32_t>(c.id), CompDefaultNormalized(c.id)},
            {"end", static_cast<uint32_t>(c.id), 0}};
        EXPECT_EQ(host.calls, expected);
    }
}

TEST_F(CompViewLogicTest, SwitchesToggleInTheirOwnEditAndAbDoesNothing)
{
    // The last row starts at 0.4, which reads as off, so the toggle must write a full 1 and not
    // 0.6.
    struct Case {
        double x, y;
        int32_t id;
        double before, after;
    } cases[] = {{1100, 20, kCompBypass, 0, 1}, {1100, 20, kCompBypass, 1, 0}, {600, 610, kCompExtSidechain, 0.4, 1}};
    for (const Case& c : cases) {
        host.values[c.id] = c.before;
        host.calls.clear();
        EXPECT_TRUE(logic.mouseDown(c.x, c.y, 1).handled);
        const auto id = static_cast<uint32_t>(c.id);
        // The press alone sends the whole bracket, so a lost release cannot leave a switch's edit
        // open.
        const std::vector<FakeHost::Call> expected = {
            {"begin", id, 0}, {"set", id, c.after}, {"perform", id, c.after}, {"end", id, 0}};
        EXPECT_EQ(host.calls, expected);
        EXPECT_EQ(c.id == kCompBypass ? logic.model.bypass : logic.model.extSidechain, c.after > 0.5);
        logic.mouseUp();
        EXPECT_EQ(host.calls.size(), 4u);  // the release sends nothing more
    }
    host.calls.clear();
    // The A/B area consumes the press but has no parameter behind it, so moving and releasing must
    // not produce calls either.
    const CompEventResult ab = logic.mouseDown(930, 20, 1);
    EXPECT_TRUE(ab.handled);
    logic.mouseMove(930, 0, false);
    logic.mouseUp();
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CompViewLogicTest, PressWhileAnEditIsOpenClosesItFirst)
{
    logic.mouseDown(1000, 480, 1);
    logic.mouseDown(800, 480, 1);  // the release of the first press was lost
    logic.mouseUp();
    // No set or perform appears because the mouse never moved. The first end must belong to
    // threshold and come before ratio's begin, which the id checks below confirm.
    const std::vector<std::string> expected = {"begin", "end", "begin", "end"};
    EXPECT_EQ(host.kinds(), expected);
    EXPECT_EQ(host.calls[1].id, static_cast<uint32_t>(kCompThreshold));
    EXPECT_EQ(host.calls[3].id, static_cast<uint32_t>(kCompRatio));
}

TEST_F(CompViewLogicTest, WheelStepsKnobsScrollsTheListAndIgnoresSwitches)
{
    host.values[kCompMix] = 0.5;
    // One notch is 0.03, so 0.5 becomes 0.53. The -100 step would subtract 3.0 and is clamped to
    // exactly 0. A notch is a complete edit of its own, since the wheel has no release to close
    // one.
    EXPECT_TRUE(logic.wheel(100, 500, 1).handled);
    EXPECT_NEAR(host.values[kCompMix], 0.53, 1e-9);
    EXPECT_TRUE(logic.wheel(100, 500, -100).handled);
    EXPECT_EQ(host.values[kCompMix], 0.0);
    const std::vector<std::string> expected = {"begin", "set", "perform", "end", "begin", "set", "perform", "end"};
    EXPECT_EQ(host.kinds(), expected);

    host.calls.clear();
    // The sidechain switch, the bypass button and an empty spot: the wheel must be left unhandled
    // there, so a switch cannot flip by scrolling.
    const struct {
        double x, y;
    } elsewhere[] = {{600, 610}, {1100, 20}, {600, 300}};
    for (const auto& p : elsewhere)
        EXPECT_FALSE(logic.wheel(p.x, p.y, 1).handled);
    EXPECT_TRUE(host.calls.empty());

    for (int i = 0; i < 16; ++i)
        SaveUserPreset("u" + std::to_string(i));
    menu().open = true;
    // Four factory presets plus the 16 saved ones. With the new-preset row that makes 21 rows, of
    // which 15 are shown, so the largest scroll is 21 - 15 = 6.
    ASSERT_EQ(menu().entries.size(), 20u);
    // Just the sign of the delta counts: -3 moves one row like -1, 0 moves none, and 2 goes back
    // one. The first and the repeated last downward steps check the clamps at 0 and 6.
    struct Step {
        double delta;
        int32_t scroll;
    } steps[] = {{1, 0}, {-1, 1}, {-3, 2}, {-1, 3}, {-1, 4}, {-1, 5}, {-1, 6}, {-1, 6}, {0, 6}, {2, 5}};
    for (const Step& s : steps) {
        // This point lies on the mix knob, so the empty call log afterwards shows that the open
        // list takes the wheel first.
        EXPECT_TRUE(logic.wheel(100, 500, s.delta).handled);  // anywhere while open
        EXPECT_EQ(menu().scroll, s.scroll) << s.delta;
    }
    EXPECT_TRUE(host.calls.empty());
}

TEST_F(CompViewLogicTest, PresetButtonAndListClicks)
{
    SaveUserPreset("Mine");
    // Row r starts at y 44 + 32 * r. With four factory presets, "Mine" is row 4 and the new-preset
    // row is row 5.
    ASSERT_EQ(menu().entries.size(), 5u);
    EXPECT_TRUE(logic.mouseDown(800, 20, 1).handled);
    EXPECT_TRUE(menu().open);

    // hover: entry rows and the new-preset row, else -1
    EXPECT_TRUE(logic.mouseMove(800, 44 + 32 * 2 + 5, false).repaint);
    EXPECT_EQ(menu().hoverRow, 2);
    // Still inside row 2, so nothing changed and no repaint is asked for.
    EXPECT_FALSE(logic.mouseMove(810, 44 + 32 * 2 + 9, false).repaint);
    logic.mouseMove(800, 44 + 32 * 5 + 5, false);
    EXPECT_EQ(menu().hoverRow, 5);
    logic.mouseMove(800, 44 + 32 * 6 + 5, false);
    EXPECT_EQ(menu().hoverRow, -1);

    // loading the factory preset "بودكاست": ten complete edits, the list closes
    EXPECT_TRUE(logic.mouseDown(800, 44 + 32 * 2 + 5, 1).handled);
    EXPECT_FALSE(menu().open);
    EXPECT_EQ(menu().currentName, "بودكاست");
    // Ten parameters with begin, set, perform and end make 40 calls.
    EXPECT_EQ(host.calls.size(), 40u);
    EXPECT_NEAR(logic.model.values[kCompThreshold], -24, 1e-9);
    EXPECT_NEAR(logic.model.values[kCompScHpf], 100, 1e-9);
    EXPECT_FALSE(logic.gestures.any());

    // the delete mark of a user row deletes and keeps the list open; on a factory row it loads
    logic.mouseDown(800, 20, 1);
    host.calls.clear();
    // x 970 lies on the delete mark. Row 4 is the user preset; the same x on factory row 0 below
    // must count as an ordinary click on the row.
    logic.mouseDown(970, 44 + 32 * 4 + 5, 1);
    EXPECT_TRUE(menu().open);
    EXPECT_EQ(menu().entries.size(), 4u);
    EXPECT_TRUE(host.calls.empty());
    logic.mouseDown(970, 44 + 5, 1);
    EXPECT_FALSE(menu().open);
    EXPECT_EQ(menu().currentName, "قرآن");

    // the new-preset row starts name entry and asks for focus
    logic.mouseDown(800, 20, 1);
    // After the deletion four entries remain, so the new-preset row has moved up to row 4.
    const CompEventResult r = logic.mouseDown(800, 44 + 32 * 4 + 5, 1);
    EXPECT_TRUE(r.takeFocus);
    EXPECT_TRUE(menu().naming);
    EXPECT_TRUE(menu().open);
    // the button closes the list and ends name entry
    logic.mouseDown(800, 20, 1);
    EXPECT_FALSE(menu().open);
    EXPECT_FALSE(menu().naming);
}

TEST_F(CompViewLogicTest, ClickOutsideTheOpenListClosesItAndGoesOn)
{
    logic.mouseDown(800, 20, 1);
    ASSERT_TRUE(menu().open);
    host.calls.clear();
    // One press does both jobs: it closes the list and begins the threshold drag, so the user need
    // not click twice.
    EXPECT_TRUE(logic.mouseDown(1000, 480, 1).handled);  // threshold knob
    EXPECT_FALSE(menu().open);
    EXPECT_TRUE(logic.dragging);
    EXPECT_EQ(logic.dragId, kCompThreshold);
    EXPECT_EQ(host.kinds(), std::vector<std::string>{"begin"});
    logic.mouseUp();

    // a row past the new-preset row (the list got shorter under a kept scroll) counts as outside
    for (int i = 0; i < 12; ++i)
        SaveUserPreset("u" + std::to_string(i));
    menu().open = true;
    menu().scroll = 2;
    // Cutting the 16 entries to 15 puts the new-preset row at index 15. The click on shown row 14
    // maps to index 14 + 2 = 16, one past it, and must neither load a preset nor start name entry.
    menu().entries.resize(15);  // 15 rows shown: indices 2..16, 15 and 16 past the list
    EXPECT_TRUE(logic.mouseDown(800, 44 + 32 * 14 + 5, 1).handled);
    EXPECT_FALSE(menu().open);
    EXPECT_FALSE(menu().naming);
}

TEST_F(CompViewLogicTest, NameEntryKeys)
{
    SaveUserPreset("a");
    SaveUserPreset("b");
    EXPECT_FALSE(logic.key(CompKey::Character, 'x').handled);  // not naming: unhandled
    logic.mouseDown(800, 20, 1);
    // Four factory and two user presets put the new-preset row at row 6.
    logic.mouseDown(800, 44 + 32 * 6 + 5, 1);
    ASSERT_TRUE(menu().naming);

    EXPECT_TRUE(logic.key(CompKey::Character, 'V').handled);
    // Control codes are refused as text: line feed, delete and zero must not end up in a preset
    // name.
    EXPECT_FALSE(logic.key(CompKey::Character, 10).handled);
    EXPECT_FALSE(logic.key(CompKey::Character, 127).handled);
    EXPECT_FALSE(logic.key(CompKey::Character, 0).handled);
    EXPECT_TRUE(logic.key(CompKey::Character, 0x0642).handled);  // QAF, two bytes
    EXPECT_EQ(menu().typedName, "V\xD9\x82");
    // Backspace takes the whole letter, never half of it
    EXPECT_TRUE(logic.key(CompKey::Back, 0).handled);
    EXPECT_EQ(menu().typedName, "V");
    logic.key(CompKey::Back, 0);
    // Backspace on an empty name is still consumed while naming, so the key does not reach the
    // host.
    EXPECT_TRUE(logic.key(CompKey::Back, 0).handled);
    EXPECT_EQ(menu().typedName, "");
    for (int i = 0; i < 70; ++i)
        logic.key(CompKey::Character, 'a');
    // Input past 60 bytes is dropped and the name keeps its first 60.
    EXPECT_EQ(menu().typedName.size(), 60u);

    // Escape clears and ends entry, the list stays
    EXPECT_TRUE(logic.key(CompKey::Escape, 0).handled);
    EXPECT_FALSE(menu().naming);
    EXPECT_TRUE(menu().typedName.empty());
    EXPECT_TRUE(menu().open);
    // Once entry has ended, Return is unhandled again and saves nothing.
    EXPECT_FALSE(logic.key(CompKey::Return, 0).handled);

    // Return with an empty name and two user presets saves "My Preset 3"
    logic.mouseDown(800, 44 + 32 * 6 + 5, 1);
    ASSERT_TRUE(menu().naming);
    EXPECT_TRUE(logic.key(CompKey::Return, 0).handled);
    EXPECT_FALSE(menu().open);
    EXPECT_FALSE(menu().naming);
    // The number is the count of user presets plus one.
    EXPECT_EQ(menu().currentName, "My Preset 3");
    ASSERT_EQ(menu().entries.size(), 7u);

    // a typed name is saved under that name with the current values
    host.values[kCompThreshold] = 0.5;
    logic.mouseDown(800, 20, 1);
    logic.mouseDown(800, 44 + 32 * 7 + 5, 1);
    for (char ch : std::string("Talk"))
        logic.key(CompKey::Character, static_cast<uint32_t>(ch));
    logic.key(CompKey::Return, 0);
    EXPECT_EQ(menu().currentName, "Talk");
    // Moves the parameter away from the saved 0.5, so the load below has to bring it back for the
    // last check to hold.
    host.values[kCompThreshold] = 0.9;
    // Looked up by name, so the test does not depend on where the list places a new entry.
    int talk = -1;
    for (size_t i = 0; i < menu().entries.size(); ++i)
        if (menu().entries[i].name == "Talk")
            talk = static_cast<int>(i);
    ASSERT_GE(talk, 0);
    ASSERT_TRUE(logic.presets.loadPreset(menu(), talk));
    EXPECT_NEAR(host.values[kCompThreshold], 0.5, 1e-9);
}

// With a null port the press is still consumed, but no drag starts because there is no value to
// edit. The wheel reports unhandled, and the model keeps its defaults through a tick.
TEST(CompViewLogicNoHost, EventsWithoutAControllerAreHarmless)
{
    CompViewLogic logic(nullptr);
    logic.buildPresets();
    logic.tick();
    EXPECT_TRUE(logic.mouseDown(1000, 480, 1).handled);
    EXPECT_FALSE(logic.dragging);
    logic.mouseMove(1000, 0, false);
    logic.mouseUp();
    EXPECT_FALSE(logic.wheel(1000, 480, 1).handled);
    EXPECT_EQ(logic.model.values[kCompThreshold], -18);
}

}  // namespace
}  // namespace qelmar::compressor

namespace qelmar::compressor {
namespace {

using test::CountingPort;
using test::GestureCase;

// Joins the shared counting port to the compressor's port interface. It reports no meters, as the
// gesture tests look at edits alone.
struct CountingCompPort final : CountingPort, CompParamPort {
    CountingCompPort() : CountingPort(Defaults()) {}
    bool readMeters(CompMeterBlock&) override { return false; }
    // Static because it runs while the base class is being constructed, before this object's own
    // part exists. The index in the vector is the parameter id.
    static std::vector<double> Defaults()
    {
        std::vector<double> v(kCompParamCount);
        for (int id = 0; id < kCompParamCount; ++id)
            v[static_cast<size_t>(id)] = CompDefaultNormalized(id);
        return v;
    }
};

class CompGestureTable : public TempAppData {};

TEST_F(CompGestureTable, EveryGestureCloses)
{
    using namespace test;
    const GestureStep threshold = Press(1000, 500), makeup = Press(300, 500), presetButton = Press(800, 20);
    // The cases interrupt a threshold edit in different ways. In the second, the preset button is
    // pressed twice so that the list is closed again before the last presses. The key entry case
    // expects the new-preset row at row 4, which holds while there are no user presets; it saves
    // one itself, so a case added after it would meet a longer list.
    const GestureCase cases[] = {
        {"press-drag-release", {threshold, DragTo(1000, 470), DragTo(1000, 430), Release()}},
        {"lost release, press elsewhere",
         {threshold, DragTo(1000, 470), makeup, DragTo(300, 480), Press(1100, 20), Press(600, 610), presetButton,
          presetButton, Press(930, 20), Press(600, 300)}},
        {"lost release, same knob again", {threshold, DragTo(1000, 470), threshold, DragTo(1000, 490), Release()}},
        {"double click held, press elsewhere", {DoublePress(1000, 500), makeup, Release()}},
        {"drag + wheel",
         {threshold, DragTo(1000, 470), WheelAt(1000, 500, 1), WheelAt(300, 500, -1), DragTo(1000, 460), Release(),
          DoublePress(1000, 500), WheelAt(1000, 500, 1), Release()}},
        {"drag then view removed", {threshold, DragTo(1000, 470), ViewRemoved(), DragTo(1000, 400), Release()}},
        {"preset load during a drag", {threshold, DragTo(1000, 470), presetButton, Press(800, 44 + 10), Release()}},
        {"key entry during a drag",
         {threshold, DragTo(1000, 470), Type(ViewKey::Left), Type(ViewKey::Delete), Type(ViewKey::Tab), presetButton,
          Press(800, 44 + 32 * 4 + 10), Type(ViewKey::Character, 'a'), Type(ViewKey::Back),
          Type(ViewKey::Character, 'b'), Type(ViewKey::Return), Release()}},
    };
    for (const GestureCase& c : cases) {
        // A new port and logic for each case, so an edit left open by one cannot hide or cause a
        // failure in the next.
        CountingCompPort port;
        CompViewLogic logic(&port);
        logic.buildPresets();
        logic.readModel();
        RunSteps(logic, c.steps);
        port.expectBalanced(c.name);
        // Guards against an empty pass: a sequence that missed the knob would be balanced too,
        // with no edit at all.
        EXPECT_GE(port.begins[kCompThreshold], 1) << c.name;
        EXPECT_FALSE(logic.gestures.any()) << c.name;
    }
}

// After a lost release a press on the preset button ends the drag: hovering the list then
// leaves the threshold alone.
TEST_F(CompGestureTable, PressOnThePresetButtonEndsADrag)
{
    using namespace test;
    CountingCompPort port;
    CompViewLogic logic(&port);
    logic.buildPresets();
    // The drag goes up 30 units, which raises threshold by 0.15, and no release follows before the
    // press on the button.
    RunSteps(logic, {Press(1000, 500), DragTo(1000, 470), Press(800, 20)});
    const double held = port.values[kCompThreshold];
    // Had the drag survived, moving to y 100 would be 400 units above its start and push threshold
    // to its maximum.
    RunSteps(logic, {DragTo(800, 100), DragTo(800, 60)});
    EXPECT_EQ(port.values[kCompThreshold], held);
    // Exactly one end: the button press closes the edit, and the moves over the list neither close
    // it again nor open another.
    EXPECT_EQ(port.ends[kCompThreshold], 1);
    port.expectBalanced("preset button");
}

}  // namespace
}  // namespace qelmar::compressor
