/*
 * Converts the equalizer's 41 preset values between the plain numbers of a preset and the
 * normalized numbers of its parameters, and builds the preset menu's list and hit areas. One index
 * runs through it: below 40, index / 5 is the band and index % 5 picks on, type, frequency, gain
 * or Q, while 40 is the output gain. Keys, factory rows and both conversions must keep that order.
 * Factory presets come before user files in the list, so a menu entry below 4 is also a factory
 * index.
 */
#include "eq/view/eq_view_presets.h"

#include "eq/eq_params.h"
#include "framework/presets/preset_files.h"

#include <algorithm>
#include <cmath>

namespace qelmar::eq {

namespace {

// The pointers lead into the table's own text, so a copy would still point into the original; the
// one static instance stays in place.
struct KeyTable {
    char text[kEqPresetValueCount][24];
    const char* ptr[kEqPresetValueCount];
    KeyTable()
    {
        for (int32_t i = 0; i < kEqPresetValueCount; ++i) {
            EqParamKey(EqPresetParamId(i), text[i], sizeof text[i]);
            ptr[i] = text[i];
        }
    }
};

// Name i belongs to row i of the values below, because one index reads both.
const char* const kFactoryNames[kEqFactoryPresetCount] = {
    "\xD9\x82\xD8\xB1\xD8\xA2\xD9\x86",                          // قرآن
    "\xD9\x86\xD8\xB4\xD9\x8A\xD8\xAF",                          // نشيد
    "\xD8\xA8\xD9\x88\xD8\xAF\xD9\x83\xD8\xA7\xD8\xB3\xD8\xAA",  // بودكاست
    "\xD8\xAE\xD8\xA7\xD9\x85",                                  // خام
};

// on, type, frequency, gain, Q per band; band 8 off as a 12 dB/oct high cut; output 0 dB.
const double kFactoryValues[kEqFactoryPresetCount][kEqPresetValueCount] = {
    {1, 3,    70,  0,   0.707, 1, 1,    100, 0,   0.707, 1, 0,     280, -1.5,  1.2, 1, 0,     800, 0,     1.0, 1,
     0, 3000, 1.5, 0.9, 1,     0, 5000, 0,   1.0, 1,     2, 10000, 1.5, 0.707, 0,   6, 18000, 0,   0.707, 0},
    {1, 3,    80,  0,   0.707, 1, 1,    120, 1.0, 0.707, 1, 0,     250, 0,     1.0, 1, 0,     400, -1.0,  1.0, 1,
     0, 2500, 1.0, 1.0, 1,     0, 5000, 0,   1.0, 1,     2, 10000, 1.5, 0.707, 0,   6, 18000, 0,   0.707, 0},
    {1, 3,    90,  0,   0.707, 1, 1,    100, 0,   0.707, 1, 0,     200, -2.0,  1.0, 1, 0,     800, 0,     1.0, 1,
     0, 2000, 2.0, 0.8, 1,     0, 6000, 1.0, 1.0, 1,     2, 10000, 0,   0.707, 0,   6, 18000, 0,   0.707, 0},
    {0, 3,    30, 0,   0.707, 1, 1,    100, 0,   0.707, 1, 0,     250, 0,     1.0, 1, 0,     800, 0,     1.0, 1,
     0, 2000, 0,  1.0, 1,     0, 5000, 0,   1.0, 1,     2, 10000, 0,   0.707, 0,   6, 18000, 0,   0.707, 0},
};

}  // namespace

const char* const* EqPresetKeys()
{
    static const KeyTable table;
    return table.ptr;
}

uint32_t EqPresetParamId(int32_t index)
{
    return index < 40 ? static_cast<uint32_t>(index) : kEqOutputId;
}

const char* EqFactoryPresetName(int32_t preset)
{
    return preset >= 0 && preset < kEqFactoryPresetCount ? kFactoryNames[preset] : nullptr;
}

const double* EqFactoryPresetValues(int32_t preset)
{
    return preset >= 0 && preset < kEqFactoryPresetCount ? kFactoryValues[preset] : nullptr;
}

// Inverse of EqPresetNormalizedToPlain. Frequency and Q are logarithmic and need a value above
// zero: 632.5 Hz gives about 0.5, and a gain of -6 dB gives (-0.25 + 1) / 2 = 0.375.
double EqPresetPlainToNormalized(int32_t index, double v)
{
    if (index >= 40)
        return (v / 18.0 + 1.0) / 2.0;
    switch (index % 5) {
    case 0:
        return v > 0.5 ? 1.0 : 0.0;
    // NaN and range are settled before the cast, since converting such a double to an integer type
    // is undefined.
    case 1: {
        // int(v + 0.5) truncating; values far outside 0..13 land on the ends.
        const double t = std::clamp(std::isnan(v) ? 0.0 : v + 0.5, -1.0, 14.0);
        return EqTypeToNormalized(static_cast<EqFilterType>(std::trunc(t)));
    }
    case 2:
        return std::log(v / 20.0) / std::log(1000.0);
    case 3:
        return (v / 24.0 + 1.0) / 2.0;
    default:
        return std::log(v / 0.1) / std::log(180.0);
    }
}

double EqPresetNormalizedToPlain(int32_t index, double n)
{
    if (index >= 40)
        return (2.0 * n - 1.0) * 18.0;
    switch (index % 5) {
    case 0:
        return n > 0.5 ? 1.0 : 0.0;
    case 1:
        return static_cast<double>(EqTypeFromNormalized(n));
    case 2:
        return 20.0 * std::pow(1000.0, n);
    case 3:
        return (2.0 * n - 1.0) * 24.0;
    default:
        return 0.1 * std::pow(180.0, n);
    }
}

void LoadEqPresetList(const EqPresetSource& source, PresetMenuState& menu)
{
    menu.entries.clear();
    for (int32_t i = 0; i < kEqFactoryPresetCount; ++i)
        menu.entries.push_back(PresetEntry{kFactoryNames[i], false, std::string()});
    for (const PresetFile& file : ListUserPresets(source.pluginId))
        menu.entries.push_back(PresetEntry{file.name, true, file.path});
    const auto n = static_cast<int32_t>(menu.entries.size());
    // With 20 entries the largest scroll is 8; the inner max keeps the upper bound at 0 for short
    // lists.
    menu.scroll = std::clamp(menu.scroll, 0, std::max(0, n - kEqPresetRowsShown));
}

int32_t EqPresetMenuRows(const PresetMenuState& menu)
{
    return std::min(static_cast<int32_t>(menu.entries.size()), kEqPresetRowsShown) + 1;
}

int32_t EqPresetIndexAt(const PresetMenuState& menu, double x, double y)
{
    // Written as a negated test so that a NaN coordinate also gives -1. With 20 entries the bottom
    // row is entry 12 at scroll 0 and becomes the new-preset row, 20, at scroll 8.
    if (!(x >= 770.0 && x < 1070.0 && y >= 41.0 && y < 41.0 + 28.0 * EqPresetMenuRows(menu)))
        return -1;
    return static_cast<int32_t>((y - 41.0) / 28.0) + menu.scroll;
}

bool EqPresetButtonContains(double x, double y)
{
    return x >= 770.0 && x < 938.0 && y >= 9.0 && y < 35.0;
}

}  // namespace qelmar::eq
