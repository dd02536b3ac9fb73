// One plug-in's preset menu: factory presets first, then the user's files.
#pragma once

#include "framework/param_row.h"
#include "framework/presets/preset_files.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qelmar {

struct PresetEntry {
    std::string name;     // UTF-8
    bool isUser = false;  // false for factory presets
    std::string path;     // user presets only
};

// Owned by the view.
struct PresetMenuState {
    std::vector<PresetEntry> entries;
    std::string currentName;  // last loaded or saved preset, empty when none
    bool open = false;
    bool naming = false;  // a new preset name is being typed
    std::string typedName;
    int32_t scroll = 0;  // first visible row
    int32_t hoverRow = -1;
};

// A plug-in's preset keys and factory presets (plain values, count rows of paramCount).
struct FactoryPresetTable {
    const char* pluginId;
    const char* const* keys;
    int32_t paramCount;
    const char* const* names;
    const double* values;
    int32_t count;
};

// The names of the four factory presets every plug-in with presets ships:
// "قرآن", "نشيد", "بودكاست", "خام".
constexpr int32_t kFactoryPresetCount = 4;
inline constexpr const char* kFactoryPresetNames[kFactoryPresetCount] = {
    "\xD9\x82\xD8\xB1\xD8\xA2\xD9\x86",
    "\xD9\x86\xD8\xB4\xD9\x8A\xD8\xAF",
    "\xD8\xA8\xD9\x88\xD8\xAF\xD9\x83\xD8\xA7\xD8\xB3\xD8\xAA",
    "\xD8\xAE\xD8\xA7\xD9\x85",
};

// True when the plug-in's key list starts with the table's preset keys.
bool PresetKeysMatch(const FactoryPresetTable& table, const char* const* keys, int32_t keyCount);

// "My Preset %d" with 1 + the number of user entries, counted up past names already listed.
std::string DefaultPresetName(const std::vector<PresetEntry>& entries);

class PresetStore {
public:
    using GetValue = std::function<double(int32_t id)>;          // normalized value of a parameter
    using SetValue = std::function<void(int32_t id, double v)>;  // one complete edit

    const char* pluginId = "";
    const char* const* keys = nullptr;
    int32_t paramCount = 0;
    const char* const* factoryNames = nullptr;
    const double* factoryValues = nullptr;
    int32_t factoryCount = 0;
    const ParamRow* rows = nullptr;  // the plug-in's table; row i converts key i
    int32_t rowCount = 0;
    GetValue getValue;
    SetValue setValue;

    // Whether the tables and both functions are usable; every operation refuses otherwise.
    bool valid() const;

    // Rebuilds the entries; scroll goes back to 0 when the list got shorter than it.
    int32_t refresh(PresetMenuState& menu) const;
    // Applies every value of the entry, or nothing when a user file cannot be read whole.
    bool loadPreset(PresetMenuState& menu, int32_t index) const;
    // Writes the current values under CleanPresetName(name); an empty one becomes DefaultPresetName.
    bool savePreset(PresetMenuState& menu, const std::string& name) const;
    // Deletes a user preset's file (factory rows and bad indices are refused).
    bool deletePreset(PresetMenuState& menu, int32_t index) const;
};

PresetStore MakePresetStore(const FactoryPresetTable& table, const ParamRow* rows, int32_t rowCount,
                            PresetStore::GetValue getValue, PresetStore::SetValue setValue);

}  // namespace qelmar
