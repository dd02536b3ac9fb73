/*
 * Keeps one plug-in's preset menu in step with its factory table, the files on disk and the
 * parameter values. Refreshing lists factory rows first and user files after them, so a menu index
 * below factoryCount is also a table row; loading and deleting rely on that order. Tables and
 * files hold plain values while getValue and setValue use normalized ones, so loading and saving
 * convert through the parameter rows. The menu state belongs to the caller, and saving and
 * deleting rebuild its entries after the file has changed.
 */
#include "framework/presets/preset_store.h"

#include "framework/dsp_math.h"

#include "framework/presets/preset_fs.h"

#include <cmath>
#include <cstring>

namespace qelmar {
bool PresetKeysMatch(const FactoryPresetTable& table, const char* const* keys, int32_t keyCount)
{
    if (!keys || keyCount < table.paramCount)
        return false;
    // Order counts: key i must equal table key i, since preset values are stored by position. Keys
    // past paramCount are ignored, and a null key is a mismatch.
    for (int32_t i = 0; i < table.paramCount; ++i) {
        if (!keys[i] || std::strcmp(keys[i], table.keys[i]) != 0)
            return false;
    }
    return true;
}

std::string DefaultPresetName(const std::vector<PresetEntry>& entries)
{
    int n = 1;
    for (const PresetEntry& e : entries)
        n += e.isUser ? 1 : 0;
    // With two user presets the search starts at "My Preset 3"; if an entry has that name, 4 is
    // tried. Factory names are compared too, and the list is finite, so the loop ends.
    for (;;) {
        std::string name = "My Preset " + std::to_string(n);
        bool taken = false;
        for (const PresetEntry& e : entries)
            taken = taken || e.name == name;
        if (!taken)
            return name;
        ++n;
    }
}

PresetStore MakePresetStore(const FactoryPresetTable& table, const ParamRow* rows, int32_t rowCount,
                            PresetStore::GetValue getValue, PresetStore::SetValue setValue)
{
    PresetStore store;
    store.pluginId = table.pluginId;
    store.keys = table.keys;
    store.paramCount = table.paramCount;
    store.factoryNames = table.names;
    store.factoryValues = table.values;
    store.factoryCount = table.count;
    store.rows = rows;
    store.rowCount = rowCount;
    store.getValue = std::move(getValue);
    store.setValue = std::move(setValue);
    return store;
}

bool PresetStore::valid() const
{
    // More rows than parameters are fine, because only the first paramCount rows are used.
    if (!pluginId || !*pluginId || paramCount <= 0 || !keys || !rows || rowCount < paramCount)
        return false;
    if (factoryCount < 0 || (factoryCount > 0 && (!factoryNames || !factoryValues)))
        return false;
    return static_cast<bool>(getValue) && static_cast<bool>(setValue);
}

int32_t PresetStore::refresh(PresetMenuState& menu) const
{
    menu.entries.clear();
    if (valid()) {
        for (int32_t i = 0; i < factoryCount; ++i)
            menu.entries.push_back(PresetEntry{factoryNames[i], false, std::string()});
        for (const PresetFile& file : ListUserPresets(pluginId))
            menu.entries.push_back(PresetEntry{file.name, true, file.path});
    }
    const auto count = static_cast<int32_t>(menu.entries.size());
    if (count < menu.scroll)
        menu.scroll = 0;
    return count;
}

bool PresetStore::loadPreset(PresetMenuState& menu, int32_t index) const
{
    if (!valid() || index < 0 || index >= static_cast<int32_t>(menu.entries.size()))
        return false;
    const PresetEntry entry = menu.entries[static_cast<size_t>(index)];
    std::vector<double> plain(static_cast<size_t>(paramCount), 0.0);
    if (!entry.isUser) {
        if (index >= factoryCount)
            return false;
        // Rows lie end to end, so with six parameters entry 2 starts at value 12.
        for (int32_t i = 0; i < paramCount; ++i)
            plain[static_cast<size_t>(i)] = factoryValues[index * paramCount + i];
    } else {
        std::string scratch;
        // Values are gathered in plain first, so a file that fails halfway has changed no
        // parameter. The name stored in the file is dropped; the menu shows the entry's name.
        if (!ReadPresetJson(entry.path, keys, paramCount, scratch, plain.data()))
            return false;
    }
    for (int32_t i = 0; i < paramCount; ++i)
        setValue(i, RowToNormalized(rows[i], plain[static_cast<size_t>(i)]));
    menu.currentName = entry.name;
    return true;
}

bool PresetStore::savePreset(PresetMenuState& menu, const std::string& name) const
{
    if (!valid())
        return false;
    const std::string cleanName = CleanPresetName(name);
    const std::string presetName = cleanName.empty() ? DefaultPresetName(menu.entries) : cleanName;
    std::vector<double> plain(static_cast<size_t>(paramCount));
    // Clamping keeps a value outside 0..1 from reaching the row conversion.
    for (int32_t i = 0; i < paramCount; ++i)
        plain[static_cast<size_t>(i)] = RowToPlain(rows[i], Clamp01(getValue(i)));
    if (!WritePresetJson(pluginId, presetName, keys, plain.data(), paramCount))
        return false;
    menu.currentName = presetName;
    refresh(menu);
    return true;
}

bool PresetStore::deletePreset(PresetMenuState& menu, int32_t index) const
{
    if (!valid() || index < factoryCount || index >= static_cast<int32_t>(menu.entries.size()))
        return false;
    const PresetEntry entry = menu.entries[static_cast<size_t>(index)];
    if (!entry.isUser || !presetfs::Remove(entry.path))
        return false;
    if (menu.currentName == entry.name)
        menu.currentName.clear();
    refresh(menu);
    return true;
}

}  // namespace qelmar
