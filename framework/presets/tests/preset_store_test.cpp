/*
 * Tests the preset store, which lists factory and user presets in one menu and moves parameter
 * values between a controller and preset files. The fixture builds a store from a factory table
 * and parameter rows, then binds it to a controller that records edits. Saving turns normalized
 * values into plain units and writes a file; loading goes the other way through the edit calls.
 * Entries, current name and scroll live in the menu passed to each store method, not in the store.
 * Indices are fixed: factory presets take 0 to 3, user presets follow from 4.
 */
#include "framework/presets/preset_store.h"
#include "framework/presets/tests/temp_appdata.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace qelmar {
namespace {

namespace fs = std::filesystem;

// The first rows of each plug-in's parameter table (the preset rows).
const ParamRow kReverbSpecs[12] = {
    {"Size", 1, 40, false, 18, " m", 1},
    {"Decay", 0.2, 12, true, 2.5, " s", 2},
    {"Pre-delay", 0, 200, false, 20, " ms", 0},
    {"Diffusion", 0, 100, false, 60, " %", 0},
    {"Damping", 1000, 20000, true, 6000, " Hz", 0},
    {"HPF", 20, 1000, true, 60, " Hz", 0},
    {"LPF", 2000, 20000, true, 12000, " Hz", 0},
    {"Width", 0, 200, false, 100, " %", 0},
    {"Early", 0, 100, false, 40, " %", 0},
    {"Mod", 0, 1, false, 0.3, "", 2},
    {"Wet", 0, 100, false, 30, " %", 0},
    {"Dry", 0, 100, false, 100, " %", 0},
};
// The two numbers after the label are the range, and the flag selects a logarithmic scale.
// Normalized 0.5 is 12 on the linear 0 to 24 Gain row but 100 on the logarithmic 10 to 1000
// Release row.
const ParamRow kMaximizerSpecs[6] = {
    {"Gain", 0, 24, false, 0, " dB", 1},        {"Character", 0, 100, false, 25, " %", 0},
    {"Width", 0, 200, false, 100, " %", 0},     {"Ceiling", -12, 0, false, -1, " dB", 1},
    {"Release", 10, 1000, true, 100, " ms", 0}, {"True Peak", 0, 1, false, 1, "", 0},
};

// Two plug-ins' preset tables as they give them (each plug-in tests its own beside its rows).
const char* const kReverbKeys[12] = {"size",   "rt60_s",    "predelay_ms", "diffusion_pct", "damping_hz", "hpf_hz",
                                     "lpf_hz", "width_pct", "early_pct",   "mod_depth",     "wet_pct",    "dry_pct"};
// Flat table, one preset after another: key k of preset p is at 12 * p + k. Index 13 is 2.8, the
// rt60_s of the second preset.
const double kReverbValues[4 * 12] = {
    12, 2.2, 24, 60, 6000, 120, 9000, 100, 30, 0.25, 15, 100, 18, 2.8, 28, 70, 5500, 100, 10000, 115, 25, 0.3, 20, 100,
    6,  1.0, 12, 75, 7000, 150, 8000, 100, 20, 0.15, 8,  100, 12, 2.2, 20, 65, 6000, 80,  11000, 100, 35, 0.3, 0,  100,
};
const FactoryPresetTable kReverbTable = {"qelmar-reverb", kReverbKeys, 12, kFactoryPresetNames, kReverbValues, 4};
const char* const kMaximizerKeys[6] = {"gain_db",    "character_pct", "width_pct",
                                       "ceiling_db", "release_ms",    "true_peak"};
const double kMaximizerValues[4 * 6] = {
    1.5, 10, 100, -1.5, 150, 1, 2.5, 20, 110, -1.0, 120, 1, 2.0, 8, 100, -1.0, 100, 1, 0, 0, 100, -1.0, 100, 1,
};
const FactoryPresetTable kMaximizerTable = {"qelmar-maximizer",  kMaximizerKeys,   6,
                                            kFactoryPresetNames, kMaximizerValues, 4};

// Equal to the first factory preset's name, which lets a test save a user preset under a factory
// name.
const std::string kQuran = "\xD9\x82\xD8\xB1\xD8\xA2\xD9\x86";

// Records the edit calls the store makes.
struct FakeController {
    struct Call {
        std::string what;
        uint32_t id;
        double value;
    };
    // Sixteen slots cover the twelve reverb rows. Access goes through at(), so an id out of range
    // throws and fails the test.
    std::vector<double> values = std::vector<double>(16, 0.5);
    std::vector<Call> calls;

    double getParamNormalized(uint32_t id) const { return values.at(id); }
    void beginEdit(uint32_t id) { calls.push_back({"begin", id, 0}); }
    void setParamNormalized(uint32_t id, double v)
    {
        values.at(id) = v;
        calls.push_back({"set", id, v});
    }
    // Just logs; the value changes in setParamNormalized alone, so a load that skipped that call
    // would leave values as they were.
    void performEdit(uint32_t id, double v) { calls.push_back({"perform", id, v}); }
    void endEdit(uint32_t id) { calls.push_back({"end", id, 0}); }
};

// Binds the store to the recording controller as the plug-ins bind theirs: each value one edit.
void BindPresetController(PresetStore& store, FakeController* controller)
{
    // The lambdas keep a bare pointer, so the controller has to outlive the store. Here it is a
    // fixture member, and the stores are locals of the tests.
    store.getValue = [controller](int32_t id) {
        return static_cast<double>(controller->getParamNormalized(static_cast<uint32_t>(id)));
    };
    store.setValue = [controller](int32_t id, double v) {
        const auto pid = static_cast<uint32_t>(id);
        controller->beginEdit(pid);
        controller->setParamNormalized(pid, v);
        controller->performEdit(pid, v);
        controller->endEdit(pid);
    };
}

class PresetStoreTest : public TempAppData {
protected:
    // With null for the last two arguments the store is not valid until the binding supplies
    // getValue and setValue.
    PresetStore Make(const FactoryPresetTable& table, const ParamRow* rows, int32_t count)
    {
        PresetStore store = MakePresetStore(table, rows, count, nullptr, nullptr);
        BindPresetController(store, &controller);
        return store;
    }
    PresetStore Reverb() { return Make(kReverbTable, kReverbSpecs, 12); }
    PresetStore Maximizer() { return Make(kMaximizerTable, kMaximizerSpecs, 6); }

    // The suffix keeps a user preset named like a factory one from passing for it in a comparison.
    std::vector<std::string> Names() const
    {
        std::vector<std::string> names;
        for (const PresetEntry& e : menu.entries)
            names.push_back(e.name + (e.isUser ? " (user)" : ""));
        return names;
    }

    FakeController controller;
    PresetMenuState menu;
};

TEST_F(PresetStoreTest, RefreshListsTheFourFactoryPresetsFirst)
{
    PresetStore store = Reverb();
    ASSERT_TRUE(store.valid());
    EXPECT_EQ(store.refresh(menu), 4);
    EXPECT_EQ(Names(), (std::vector<std::string>{kQuran, "\xD9\x86\xD8\xB4\xD9\x8A\xD8\xAF",
                                                 "\xD8\xA8\xD9\x88\xD8\xAF\xD9\x83\xD8\xA7\xD8\xB3\xD8\xAA",
                                                 "\xD8\xAE\xD8\xA7\xD9\x85"}));
    for (const PresetEntry& e : menu.entries)
        EXPECT_TRUE(e.path.empty());

    // Saved in reverse of the expected order, so entries 4 and 5 show the sorting and not the
    // order of saving.
    ASSERT_TRUE(store.savePreset(menu, "Zeta"));
    ASSERT_TRUE(store.savePreset(menu, "Alpha"));
    EXPECT_EQ(store.refresh(menu), 6);
    EXPECT_FALSE(menu.entries[3].isUser);
    EXPECT_EQ(menu.entries[4].name, "Alpha");
    EXPECT_EQ(menu.entries[5].name, "Zeta");
    EXPECT_TRUE(menu.entries[5].isUser);
}

TEST_F(PresetStoreTest, LoadingQuranWritesEachValueAsItsOwnEdit)
{
    PresetStore store = Reverb();
    store.refresh(menu);
    ASSERT_TRUE(store.loadPreset(menu, 0));
    EXPECT_EQ(menu.currentName, kQuran);

    const double plain[12] = {12, 2.2, 24, 60, 6000, 120, 9000, 100, 30, 0.25, 15, 100};
    ASSERT_EQ(controller.calls.size(), 48u);
    for (uint32_t i = 0; i < 12; ++i) {
        const double n = RowToNormalized(kReverbSpecs[i], plain[i]);
        // One row makes four records, so the group for row i starts at 4 * i, and twelve rows give
        // the 48 above.
        const FakeController::Call* c = &controller.calls[4 * i];
        EXPECT_EQ(c[0].what, "begin");
        EXPECT_EQ(c[1].what, "set");
        EXPECT_EQ(c[2].what, "perform");
        EXPECT_EQ(c[3].what, "end");
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(c[k].id, i);
        EXPECT_DOUBLE_EQ(c[1].value, n) << i;
        EXPECT_DOUBLE_EQ(c[2].value, n) << i;
    }
    // Worked out without RowToNormalized: Size 12 on 1 to 40 is (12 - 1) / (40 - 1). Decay 2.2 on
    // the logarithmic 0.2 to 12 is log(11) / log(60), about 0.586.
    EXPECT_NEAR(controller.values[0], 11.0 / 39.0, 1e-12);
    EXPECT_NEAR(controller.values[1], std::log(2.2 / 0.2) / std::log(60.0), 1e-12);
}

TEST_F(PresetStoreTest, KeysMustMatchThePluginsKeys)
{
    const char* const maxKeys[6] = {"gain_db", "character_pct", "width_pct", "ceiling_db", "release_ms", "true_peak"};
    EXPECT_TRUE(PresetKeysMatch(kMaximizerTable, maxKeys, 6));
    // One key differs in spelling, release for release_ms. The last check passes five keys that
    // match as far as they go, and the count alone refuses them.
    const char* const wrong[6] = {"gain_db", "character_pct", "width_pct", "ceiling_db", "release", "true_peak"};
    EXPECT_FALSE(PresetKeysMatch(kMaximizerTable, wrong, 6));
    EXPECT_FALSE(PresetKeysMatch(kMaximizerTable, maxKeys, 5));
}

TEST_F(PresetStoreTest, SaveWritesPlainValuesAndLoadAppliesThem)
{
    PresetStore store = Maximizer();
    // Ceiling 0.875 on -12 to 0 is -12 + 0.875 * 12 = -1.5. The seventh value belongs to no row.
    controller.values = {0.5, 0.1, 0.55, 0.875, 0.5, 1, 0};
    store.refresh(menu);
    ASSERT_TRUE(store.savePreset(menu, "Loud"));
    EXPECT_EQ(menu.currentName, "Loud");
    ASSERT_EQ(menu.entries.size(), 5u);
    const std::string text = Slurp(fs::u8path(menu.entries[4].path));
    EXPECT_NE(text.find("\"gain_db\": 12,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"ceiling_db\": -1.5,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"release_ms\": 100,\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\"true_peak\": 1\n"), std::string::npos) << text;

    // Wipes what the save left behind, so the values and name found below come from the load.
    controller.values.assign(7, 0.0);
    controller.calls.clear();
    menu.currentName.clear();
    ASSERT_TRUE(store.loadPreset(menu, 4));
    EXPECT_EQ(menu.currentName, "Loud");
    EXPECT_EQ(controller.calls.size(), 24u);
    EXPECT_NEAR(controller.values[0], 0.5, 1e-12);
    EXPECT_NEAR(controller.values[3], 0.875, 1e-12);
    EXPECT_NEAR(controller.values[4], 0.5, 1e-12);
}

TEST_F(PresetStoreTest, UnreadableUserPresetAppliesNothing)
{
    PresetStore store = Maximizer();
    const fs::path dir = folder("qelmar-maximizer");
    // short.json lacks true_peak and nan.json holds NaN for gain_db. The reader still hands back
    // the values it could read, so the store must look at its result before it edits a single
    // parameter.
    Put(dir / "short.json", R"({"name":"short","params":{"gain_db":1,"character_pct":2,"width_pct":3,)"
                            R"("ceiling_db":-1,"release_ms":100}})");
    Put(dir / "nan.json", R"({"name":"nan","params":{"gain_db":NaN,"character_pct":2,"width_pct":3,)"
                          R"("ceiling_db":-1,"release_ms":100,"true_peak":1}})");
    ASSERT_EQ(store.refresh(menu), 6);
    menu.currentName = "before";
    for (int32_t index : {4, 5}) {
        EXPECT_FALSE(store.loadPreset(menu, index)) << menu.entries[index].name;
        EXPECT_TRUE(controller.calls.empty());
        EXPECT_EQ(menu.currentName, "before");
    }
    // Index 5, because nan.json sorts before it.
    fs::remove(dir / "short.json");  // listed but gone
    EXPECT_FALSE(store.loadPreset(menu, 5));
    for (int32_t index : {-1, 6, 100})
        EXPECT_FALSE(store.loadPreset(menu, index));
    EXPECT_TRUE(controller.calls.empty());
}

TEST_F(PresetStoreTest, SavingTwiceUnderOneNameKeepsOneEntry)
{
    PresetStore store = Maximizer();
    store.refresh(menu);
    ASSERT_TRUE(store.savePreset(menu, kQuran));  // also a factory name: listed under it as a user entry
    // Tells the two saves apart: 1.0 is 24 dB, so finding 24 in the file shows that the later save
    // replaced the earlier one.
    controller.values[0] = 1.0;
    ASSERT_TRUE(store.savePreset(menu, kQuran));
    ASSERT_EQ(menu.entries.size(), 5u);
    EXPECT_EQ(menu.entries[4].name, kQuran);
    EXPECT_TRUE(menu.entries[4].isUser);
    EXPECT_NE(Slurp(fs::u8path(menu.entries[4].path)).find("\"gain_db\": 24,"), std::string::npos);
}

TEST_F(PresetStoreTest, DefaultNamesNeverLandOnAnExistingPreset)
{
    PresetStore store = Maximizer();
    store.refresh(menu);
    ASSERT_TRUE(store.savePreset(menu, ""));
    ASSERT_TRUE(store.savePreset(menu, ""));
    EXPECT_EQ(Names(), (std::vector<std::string>{menu.entries[0].name, menu.entries[1].name, menu.entries[2].name,
                                                 menu.entries[3].name, "My Preset 1 (user)", "My Preset 2 (user)"}));
    // Removes My Preset 1. Its number is not used again below, although it is free.
    ASSERT_TRUE(store.deletePreset(menu, 4));
    // One user preset left: "My Preset 2" is taken, so the next free number is used.
    EXPECT_EQ(DefaultPresetName(menu.entries), "My Preset 3");
    ASSERT_TRUE(store.savePreset(menu, ""));
    EXPECT_EQ(menu.currentName, "My Preset 3");
    ASSERT_EQ(menu.entries.size(), 6u);
    EXPECT_EQ(menu.entries[4].name, "My Preset 2");
    EXPECT_EQ(menu.entries[5].name, "My Preset 3");
}

TEST_F(PresetStoreTest, ControlCharactersNeverReachTheSavedOrCurrentName)
{
    PresetStore store = Maximizer();
    store.refresh(menu);
    // The explicit lengths keep the NUL bytes, which would otherwise end the text.
    ASSERT_TRUE(store.savePreset(menu, std::string("Warm\0\n", 6)));
    EXPECT_EQ(menu.currentName, "Warm");
    ASSERT_TRUE(store.savePreset(menu, std::string("\0\t", 2)));  // nothing left: the default name
    // Numbering starts at the count of user presets plus one: Warm is the one there, so the result
    // is 2, although no My Preset 1 exists.
    EXPECT_EQ(menu.currentName, "My Preset 2");
    ASSERT_EQ(menu.entries.size(), 6u);
    EXPECT_EQ(menu.entries[4].name, "My Preset 2");
    EXPECT_EQ(menu.entries[5].name, "Warm");
}

TEST_F(PresetStoreTest, DeleteRules)
{
    PresetStore store = Maximizer();
    store.refresh(menu);
    ASSERT_TRUE(store.savePreset(menu, "A"));
    ASSERT_TRUE(store.savePreset(menu, "B"));
    ASSERT_EQ(menu.entries.size(), 6u);
    // 0 to 3 are factory presets, which have no file; -1, 6 and 99 lie outside the six entries.
    for (int32_t index : {-1, 0, 1, 2, 3, 6, 99})
        EXPECT_FALSE(store.deletePreset(menu, index)) << index;
    EXPECT_EQ(store.refresh(menu), 6);

    // Deleting another preset keeps the current name; deleting the current one clears it.
    EXPECT_EQ(menu.currentName, "B");
    // Index 4 is A. Once it is gone B moves up to 4, so the next delete hits the current preset.
    ASSERT_TRUE(store.deletePreset(menu, 4));
    EXPECT_EQ(menu.currentName, "B");
    ASSERT_EQ(menu.entries.size(), 5u);
    // Copied, because the delete drops the entry that holds the path.
    const std::string path = menu.entries[4].path;
    ASSERT_TRUE(store.deletePreset(menu, 4));
    EXPECT_EQ(menu.currentName, "");
    EXPECT_FALSE(fs::exists(fs::u8path(path)));
    EXPECT_EQ(menu.entries.size(), 4u);

    // A file that is already gone: refused, list left as it was.
    ASSERT_TRUE(store.savePreset(menu, "C"));
    fs::remove(fs::u8path(menu.entries[4].path));
    EXPECT_FALSE(store.deletePreset(menu, 4));
    EXPECT_EQ(menu.entries.size(), 5u);
}

TEST_F(PresetStoreTest, ScrollResetsOnlyWhenTheListGotShorter)
{
    PresetStore store = Maximizer();
    // Seven is past the four entries that refresh finds, so scroll returns to 0. With seven
    // entries, 7 and 5 both stay: a scroll equal to the count is kept.
    menu.scroll = 7;
    EXPECT_EQ(store.refresh(menu), 4);
    EXPECT_EQ(menu.scroll, 0);
    for (const char* name : {"1", "2", "3"})
        ASSERT_TRUE(store.savePreset(menu, name));
    menu.scroll = 7;
    EXPECT_EQ(store.refresh(menu), 7);
    EXPECT_EQ(menu.scroll, 7);
    menu.scroll = 5;
    EXPECT_EQ(store.refresh(menu), 7);
    EXPECT_EQ(menu.scroll, 5);
}

TEST_F(PresetStoreTest, IncompleteStoreRefusesEverything)
{
    // Five rows for a table of six keys: even with a controller bound the store is not valid, and
    // refresh leaves out the factory presets too.
    PresetStore store = MakePresetStore(kMaximizerTable, kMaximizerSpecs, 5, nullptr, nullptr);
    BindPresetController(store, &controller);
    EXPECT_FALSE(store.valid());  // fewer rows than keys
    EXPECT_EQ(store.refresh(menu), 0);
    // Here the rows match, and the missing getValue and setValue make the store invalid.
    PresetStore unbound = MakePresetStore(kMaximizerTable, kMaximizerSpecs, 6, nullptr, nullptr);
    EXPECT_FALSE(unbound.valid());
    EXPECT_FALSE(unbound.savePreset(menu, "x"));
    EXPECT_FALSE(unbound.loadPreset(menu, 0));
    EXPECT_TRUE(ListUserPresets("qelmar-maximizer").empty());
}

TEST_F(PresetStoreTest, OutOfRangeControllerValuesAreClampedBeforeSaving)
{
    PresetStore store = Maximizer();
    // NaN and -3 are saved as 0, the low end of their rows, and 7 as 200, the top of Width. NaN
    // has to go before the write, because WritePresetJson refuses non-finite values.
    controller.values = {std::nan(""), -3, 7, 0.5, 0.5, 1, 0};
    store.refresh(menu);
    ASSERT_TRUE(store.savePreset(menu, "clamped"));
    double v[6] = {};
    std::string name;
    const char* const* keys = kMaximizerTable.keys;
    ASSERT_TRUE(ReadPresetJson(menu.entries[4].path, keys, 6, name, v));
    EXPECT_EQ(v[0], 0);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 200);
}

}  // namespace
}  // namespace qelmar
