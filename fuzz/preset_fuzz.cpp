// Preset files: the reader on any file, the writer on any name (written, read back, listed).
// The first byte picks which: even, the rest is a file's bytes; odd, the rest is a name.
#include "framework/text/arabic_text.h"
#include "fuzz/fuzz_check.h"
#include "framework/presets/preset_files.h"
#include "framework/presets/preset_fs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace qelmar;

namespace {

const char* const kKeys[6] = {"gain_db", "character_pct", "width_pct", "ceiling_db", "release_ms", "true_peak"};
// Matches kKeys by position, so both arrays must keep the same order and length.
const double kValues[6] = {-3.25, 50, 100, -0.1, 150, 1};
const char* const kPluginId = "qelmar-maximizer";

// The one scratch file; LLVMFuzzerInitialize sets its path and ReadAny rewrites it for each input.
std::string g_file;

void ReadAny(const std::string& bytes)
{
    std::FILE* f = std::fopen(g_file.c_str(), "wb");
    FUZZ_CHECK(f);
    FUZZ_CHECK(std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size());
    std::fclose(f);

    // The markers show whether a reader stored anything: this text for the names, -777.0 for the
    // values.
    std::string full = "\x01unset", only = "\x01unset";
    double values[6];
    for (double& v : values)
        v = -777.0;
    const bool ok = ReadPresetJson(g_file, kKeys, 6, full, values);
    const bool named = ReadPresetName(g_file, only);
    // The full reader and the name reader must agree on the name, or both leave it unset, even
    // when the full read fails.
    FUZZ_CHECK(full == only);
    FUZZ_CHECK(named == (only != "\x01unset"));
    // Holds after a failed read too, whether the values were replaced or still carry the marker.
    for (double v : values)
        FUZZ_CHECK(std::isfinite(v));
    if (ok) {
        for (double v : values)
            FUZZ_CHECK(v != -777.0);
    }
}

void WriteAny(const std::string& name)
{
    std::string path;
    FUZZ_CHECK(WritePresetJson(kPluginId, name, kKeys, kValues, 6, &path));
    std::string back = "\x01unset";
    double values[6] = {};
    FUZZ_CHECK(ReadPresetJson(path, kKeys, 6, back, values));
    // The name read back is compared with its cleaned form, since the raw name may contain what
    // cleaning changes.
    FUZZ_CHECK(back == CleanPresetName(name));
    for (int i = 0; i < 6; ++i)
        FUZZ_CHECK(values[i] == kValues[i]);
    bool listed = false;
    // The path must match in any case; the listed name is compared only when the stored one is not
    // empty.
    for (const PresetFile& file : ListUserPresets(kPluginId))
        listed = listed || (file.path == path && (back.empty() || file.name == back));
    FUZZ_CHECK(listed);
    // Removed at once, so presets do not pile up from one input to the next.
    FUZZ_CHECK(presetfs::Remove(path));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // mkdtemp writes the final name into this array, so it must be writable. dir points into it
    // and ends with this function, which is why the path is copied into g_file and folder.
    char pattern[] = "/tmp/qelmar-preset-fuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    FUZZ_CHECK(dir);
    presetfs::SetEnv("APPDATA", dir);
    g_file = std::string(dir) + "/input.json";
    // atexit takes a plain function, so the lambda cannot capture and reads a static instead. The
    // string is built before the handler is registered and therefore outlives it.
    static const std::string folder = dir;
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An empty input has no first byte to choose with.
    if (size == 0 || size > kMaxPresetFileBytes)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] & 1) {
        if (rest.size() <= kPresetNameMaxBytes)  // what typing lets through
            WriteAny(rest);
    } else {
        ReadAny(rest);
    }
    return 0;
}
