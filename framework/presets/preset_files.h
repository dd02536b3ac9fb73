// User preset files: one JSON file per preset under %APPDATA%\Qelmar\Presets\<plug-in id>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qelmar {

// One user preset found on disk.
struct PresetFile {
    std::string name;  // the file's "name" member, else the file name less ".json"
    std::string path;  // folder, separator, file name
};

// Largest preset file that is read; bigger files are not presets.
constexpr size_t kMaxPresetFileBytes = 1 << 20;

// %APPDATA% (or ".") + Qelmar/Presets/<id>, created if missing; no trailing separator.
std::string PresetDirectory(const std::string& pluginId);

// Creates every missing level of the path; errors are ignored.
void MakePresetDirectories(const std::string& path);

// The *.json files of the plug-in's folder, sorted by file name.
std::vector<PresetFile> ListUserPresets(const std::string& pluginId);

// ASCII file name for a preset name: [0-9A-Za-z_-] kept, bytes >= 0x80 as "_%02X",
// others "_"; "" becomes "preset"; Windows device names get a trailing "_"; ".json" appended.
std::string PresetFileName(const std::string& name);

// The name as it is saved: bytes below 0x20 and 0x7F dropped (the typing rule), so a
// saved name reads back as it was written.
std::string CleanPresetName(const std::string& name);

// Writes the preset file under CleanPresetName(name). A file of the same file name that holds another preset's
// name is kept: the next free name with a numeric suffix is used instead. Values must be
// finite. Returns whether the file was written completely; writtenPath gets its path.
bool WritePresetJson(const std::string& pluginId, const std::string& name, const char* const* keys,
                     const double* values, int32_t count, std::string* writtenPath = nullptr);

// Reads the keys from the file's "params" object. True only when every key holds a finite
// number; values of the keys that do are stored either way. The "name" member, when the
// file has one, goes to name (else name is left unchanged).
bool ReadPresetJson(const std::string& path, const char* const* keys, int32_t count, std::string& name, double* values);

// The file's "name" member; false (name unchanged) when the file or the member is missing.
bool ReadPresetName(const std::string& path, std::string& name);

}  // namespace qelmar
