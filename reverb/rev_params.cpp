/*
 * Builds the parameter table at compile time and answers lookups and conversions from it.
 * Hand-written rows cover the irregular ids, while band and spectrum rows are derived from the id.
 * BuildTexts makes the derived labels and keys first, and BuildTable then merges everything into
 * one array indexed by id, with pointers into those texts. The conversion functions check the id
 * and leave the arithmetic to the row helpers.
 */
#include "reverb/rev_params.h"

namespace qelmar::reverb {

namespace {

// The rows that follow no rule: ids 0..31, 92..96, 225 and 226.
constexpr ParamRow kMainRows[] = {
    {"Size", 1.0, 40.0, false, 18.0, " m", 1},
    {"Decay", 0.2, 12.0, true, 2.5, " s", 2},
    {"Pre-delay", 0.0, 200.0, false, 20.0, " ms", 0},
    {"Diffusion", 0.0, 100.0, false, 60.0, " %", 0},
    {"Damping", 1000.0, 20000.0, true, 6000.0, " Hz", 0},
    {"HPF", 20.0, 1000.0, true, 60.0, " Hz", 0},
    {"LPF", 2000.0, 20000.0, true, 12000.0, " Hz", 0},
    {"Width", 0.0, 200.0, false, 100.0, " %", 0},
    {"Early", 0.0, 100.0, false, 40.0, " %", 0},
    {"Mod", 0.0, 1.0, false, 0.3, "", 2},
    {"Wet", 0.0, 100.0, false, 30.0, " %", 0},
    {"Dry", 0.0, 100.0, false, 100.0, " %", 0},
    {"Bypass", 0.0, 1.0, false, 0.0, "", 0},
    {"Tail", -120.0, 0.0, false, -120.0, " dB", 1},
    {"Space", 0.0, 100.0, false, 50.0, " %", 0},
    {"Room Model", 0.0, 13.0, false, 4.0, "", 0},
    {"Decay Rate", 25.0, 400.0, false, 100.0, " %", 0},
    {"Style", 0.0, 2.0, false, 0.0, "", 0},
    {"Thickness", 0.0, 100.0, false, 50.0, " %", 0},
    {"Distance", 0.0, 100.0, false, 30.0, " %", 0},
    {"Brightness", 0.0, 100.0, false, 50.0, " %", 0},
    {"Character", 0.0, 100.0, false, 50.0, " %", 0},
    {"Mix", 0.0, 100.0, false, 30.0, " %", 0},
    {"Predelay Sync", 0.0, 4.0, false, 0.0, "", 0},
    {"Predelay Offset", 50.0, 200.0, false, 100.0, " %", 0},
    {"Ducking", 0.0, 100.0, false, 0.0, " %", 0},
    {"Auto Gate", 0.0, 1.0, false, 0.0, "", 0},
    {"Gate Hold", 20.0, 2000.0, false, 200.0, " ms", 0},
    {"Gate Sync", 0.0, 4.0, false, 0.0, "", 0},
    {"Freeze", 0.0, 1.0, false, 0.0, "", 0},
    {"Lock Mix", 0.0, 1.0, false, 0.0, "", 0},
    {"BPM", 20.0, 300.0, false, 120.0, "", 0},
};
// Indexed by id minus 92, in step with kViewAndMeterKeys.
constexpr ParamRow kViewAndMeterRows[] = {
    {"View", 0.0, 1.0, false, 1.0, "", 0},
    {"Range 30 dB", 0.0, 1.0, false, 0.0, "", 0},
    {"MIDI Learn", 0.0, 1.0, false, 0.0, "", 0},
    {"Input Level", -90.0, 6.0, false, -90.0, " dB", 1},
    {"Output Level", -90.0, 6.0, false, -90.0, " dB", 1},
};
constexpr ParamRow kLearnRows[] = {
    {"Learn Target", 0.0, 255.0, false, 0.0, "", 0},
    {"Learned CC", 0.0, 127.0, false, 0.0, "", 0},
};
// A key's position is its parameter id, so the order must match kMainRows. The factory presets
// rely on the first twelve staying in place.
constexpr const char* kMainKeys[] = {
    "size",
    "rt60_s",
    "predelay_ms",
    "diffusion_pct",
    "damping_hz",
    "hpf_hz",
    "lpf_hz",
    "width_pct",
    "early_pct",
    "mod_depth",
    "wet_pct",
    "dry_pct",
    "bypass",
    "tail_db",
    "space_pct",
    "room_model",
    "decay_rate_pct",
    "style",
    "thickness_pct",
    "distance_pct",
    "brightness_pct",
    "character_pct",
    "mix_pct",
    "predelay_sync",
    "predelay_offset_pct",
    "ducking_pct",
    "auto_gate_on",
    "auto_gate_hold_ms",
    "auto_gate_sync",
    "freeze",
    "lock_mix",
    "bpm",
};
constexpr const char* kViewAndMeterKeys[] = {"view_mode", "range_30db", "midi_learn", "input_level_db",
                                             "output_level_db"};
// These checks catch a missing or extra entry, which would shift later ids, but not two entries
// that were swapped.
static_assert(sizeof kMainRows / sizeof kMainRows[0] == kRevDecayEqFirst, "ids 0..31");
static_assert(sizeof kMainKeys / sizeof kMainKeys[0] == kRevDecayEqFirst, "ids 0..31");
static_assert(sizeof kViewAndMeterRows / sizeof kViewAndMeterRows[0] == kRevSpectrumFirst - kRevViewMode, "ids 92..96");

// An equalizer band's five members, ids first + 5 b + m; the gain differs between the two
// equalizers, the frequency's default between the bands.
struct BandMember {
    const char* label;
    const char* key;
    ParamRow row;  // label unused
};
// The position is the RevBandMember offset. The frequency row's default of 0 is a placeholder that
// BuildTable replaces for each band.
constexpr BandMember kBandMembers[5] = {
    {"On", "on", {nullptr, 0.0, 1.0, false, 0.0, "", 0}},
    {"Type", "type", {nullptr, 0.0, 3.0, false, 0.0, "", 0}},
    {"Freq", "freq", {nullptr, 20.0, 20000.0, true, 0.0, " Hz", 0}},
    {"Gain", "gain", {}},  // kDecayEqGain or kPostEqGain
    {"Q", "q", {nullptr, 0.3, 8.0, true, 1.0, "", 2}},
};
constexpr ParamRow kDecayEqGain = {nullptr, -100.0, 100.0, false, 0.0, " %", 0};
constexpr ParamRow kPostEqGain = {nullptr, -24.0, 24.0, false, 0.0, " dB", 1};
constexpr double kBandFreqDefaults[kRevBandCount] = {80.0, 250.0, 1000.0, 3000.0, 8000.0, 14000.0};

// Fixed-size text built at compile time.
struct Text {
    // Zero-filled, so the text stays terminated as long as at most 23 characters are added. The
    // longest one built here, "Decay EQ 1 Type", has 15.
    char c[24] = {};
    int n = 0;
    constexpr void add(const char* s)
    {
        while (*s)
            c[n++] = *s++;
    }
    constexpr void addNumber(int v)
    {
        // Digits come out lowest first and are copied back in reverse: 128 is collected as 8, 2,
        // 1. The value must be 0 to 9999 to fit, and the do loop makes 0 print as one digit.
        char digits[4] = {};
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v > 0);
        while (k > 0)
            c[n++] = digits[--k];
    }
};

// Labels and keys of the rule-built rows: the two equalizers' bands and the spectrum bins.
struct GeneratedTexts {
    // Entries for ids outside the bands and bins stay empty. The key array is two shorter than the
    // label array, which works because the last two ids are neither bands nor bins.
    Text label[kRevParamCount];
    Text key[kRevKeyCount];
};

constexpr bool IsBandId(int id)
{
    // Both equalizers lie in one unbroken run, ids 32 to 91, which ends where the view mode
    // begins.
    return id >= kRevDecayEqFirst && id < kRevViewMode;
}
constexpr bool IsSpectrumId(int id)
{
    return id >= kRevSpectrumFirst && id < kRevSpectrumFirst + kRevSpectrumBins;
}

constexpr GeneratedTexts BuildTexts()
{
    GeneratedTexts t{};
    for (int id = 0; id < kRevParamCount; ++id) {
        if (IsBandId(id)) {
            const bool post = id >= kRevPostEqFirst;
            // For id 79, rel is 79 - 62 = 17. That is band index 3 and member 2, giving "Post EQ 4
            // Freq" and "post4_freq".
            const int rel = id - (post ? kRevPostEqFirst : kRevDecayEqFirst);
            const BandMember& m = kBandMembers[rel % 5];
            t.label[id].add(post ? "Post EQ " : "Decay EQ ");
            t.label[id].addNumber(rel / 5 + 1);
            t.label[id].add(" ");
            t.label[id].add(m.label);
            t.key[id].add(post ? "post" : "deq");
            t.key[id].addNumber(rel / 5 + 1);
            t.key[id].add("_");
            t.key[id].add(m.key);
        } else if (IsSpectrumId(id)) {
            t.label[id].add("Spec ");
            // Bins are numbered from 1 in the text but from 0 in the id, so id 97 becomes "spec_1"
            // and id 224 "spec_128".
            t.label[id].addNumber(id - kRevSpectrumFirst + 1);
            t.key[id].add("spec_");
            t.key[id].addNumber(id - kRevSpectrumFirst + 1);
        }
    }
    return t;
}
// Must be a namespace-scope object: the finished table stores pointers into these texts, and a
// constant expression can't point into a local one.
constexpr GeneratedTexts kTexts = BuildTexts();

struct Table {
    ParamRow rows[kRevParamCount] = {};
    const char* keys[kRevKeyCount] = {};
};

constexpr Table BuildTable()
{
    Table t{};
    for (int id = 0; id < kRevParamCount; ++id) {
        ParamRow& r = t.rows[id];
        // The branches run in ascending id order. The view and meter test needs only an upper
        // limit because the lower ids were taken by the branches before it.
        if (id < kRevDecayEqFirst) {
            r = kMainRows[id];
            t.keys[id] = kMainKeys[id];
        } else if (IsBandId(id)) {
            const bool post = id >= kRevPostEqFirst;
            const int rel = id - (post ? kRevPostEqFirst : kRevDecayEqFirst);
            const int member = rel % 5;
            // The shared gain entry is empty, so the gain has to come from the row of its own
            // equalizer.
            r = member == kRevBandGain ? (post ? kPostEqGain : kDecayEqGain) : kBandMembers[member].row;
            // The copied row has a null label, so this must follow the assignment above.
            r.label = kTexts.label[id].c;
            if (member == kRevBandFreq)
                r.defaultValue = kBandFreqDefaults[rel / 5];
            t.keys[id] = kTexts.key[id].c;
        } else if (id < kRevSpectrumFirst) {
            r = kViewAndMeterRows[id - kRevViewMode];
            t.keys[id] = kViewAndMeterKeys[id - kRevViewMode];
        } else if (IsSpectrumId(id)) {
            r = {kTexts.label[id].c, 0.0, 1.0, false, 0.0, "", 3};
            t.keys[id] = kTexts.key[id].c;
        } else {
            // No key is stored for ids 225 and 226; the key array ends at 224.
            r = kLearnRows[id - kRevLearnTarget];
        }
    }
    return t;
}
constexpr Table kTable = BuildTable();

}  // namespace

// Bound to constexpr data, so these references are ready before any dynamic initialization and
// other files may use them in their own static tables.
const ParamRow (&kRevParams)[kRevParamCount] = kTable.rows;
const char* const (&kRevParamKeys)[kRevKeyCount] = kTable.keys;

const char* RevParamTitle(int id)
{
    if (id >= 0 && id < kRevKeyCount)
        return kRevParamKeys[id];
    // Hosts require a title; these two have no key.
    if (id == kRevLearnTarget)
        return "learn_target";
    if (id == kRevLearnedCc)
        return "learned_cc";
    return nullptr;
}

RevParamRole RevParamRoleOf(int id)
{
    if (id == kRevBypass)
        return RevParamRole::Bypass;
    // Everything from id 95 up is read-only: the level meters, the spectrum and the two learn
    // values. The tail meter is named separately because it sits among the editable ids.
    if (id == kRevTail || id >= kRevInputLevel)
        return RevParamRole::ReadOnly;
    return RevParamRole::Continuous;
}

double RevPlainToNormalized(int id, double plain)
{
    // The check comes before the table is indexed, so an unknown id yields 0 instead of a read
    // outside the rows.
    if (id < 0 || id >= kRevParamCount)
        return 0.0;
    return RowToNormalized(kRevParams[id], plain);
}

double RevNormalizedToPlain(int id, double normalized)
{
    if (id < 0 || id >= kRevParamCount)
        return 0.0;
    return RowToPlain(kRevParams[id], normalized);
}

double RevDefaultNormalized(int id)
{
    if (id < 0 || id >= kRevParamCount)
        return 0.0;
    // Converts the plain default on each call, so a changed row needs no second edit.
    return RowToNormalized(kRevParams[id], kRevParams[id].defaultValue);
}

void RevDefaultNormalizedValues(double* values)
{
    // The caller's array must have room for kRevParamCount values.
    for (int i = 0; i < kRevParamCount; ++i)
        values[i] = RevDefaultNormalized(i);
}

}  // namespace qelmar::reverb
